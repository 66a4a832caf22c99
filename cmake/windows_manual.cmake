# Renders the manual page for the Windows zip: plain text and HTML, both with CR LF line ends.
# usage: cmake -DMANDOC=... -DPAGE=... -DTEXT=... -DHTML=... -P windows_manual.cmake

# mandoc's text output marks bold and underline by overstriking (a character, a backspace, a
# character); a text editor would show the backspaces, so they go, leaving plain ASCII.
execute_process(COMMAND ${MANDOC} -Tascii -O width=78 ${PAGE}
                OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -Tascii ${PAGE} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${TEXT} "${text}")

execute_process(COMMAND ${MANDOC} -Thtml ${PAGE} OUTPUT_VARIABLE html RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -Thtml ${PAGE} failed: ${status}")
endif()
string(REPLACE "\n" "\r\n" html "${html}")
file(WRITE ${HTML} "${html}")
