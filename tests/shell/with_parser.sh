#!/bin/sh
# Runs a test program with HASHBIN_PARSER naming a block parser, so that every program it starts
# runs that parser; reports a skip (status 77) when the programs refuse the parser on this CPU.
# usage: with_parser.sh PARSER PROGRAM TEST_PROGRAM [ARGUMENT...]
#   PROGRAM  one of the tool's programs, asked first whether it runs PARSER here
set -eu
parser=$1
program=$2
shift 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n' >"$scratch/in"
if ! refusal=$(HASHBIN_PARSER=$parser "$program" "$scratch/in" "$scratch/out" 2 2>&1); then
  echo "$refusal"
  case $refusal in
  *"lacks the instructions"*) exit 77 ;;
  esac
  exit 1
fi
HASHBIN_PARSER=$parser
export HASHBIN_PARSER
"$@"
