// The Python extension hashbin._hashbin: libhashbin's calls over bytes and NumPy arrays, with the
// GIL released while records are computed. The package's __init__ checks and documents them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hashbin.h"

namespace py = pybind11;

namespace {

// The upper bound for n. The parameters are taken as signed long long, so a negative Python int
// still converts and is then refused by the range check.
constexpr long long kMaxN = 65535;

// Turns a Python int into the uint32 that libhashbin takes, raising ValueError before any library
// call; for example, n = 70000 or n = -1 raises.
std::uint32_t CheckedN(long long n) {
  if (n < 0 || n > kMaxN) {
    throw py::value_error("n must be from 0 to 65535, not " + std::to_string(n));
  }
  return static_cast<std::uint32_t>(n);
}

// Holds every width (array columns, bytes length, transform width) to 1..255; for example, a
// 0-column array or empty bytes raises ValueError.
std::size_t CheckedWidth(long long width) {
  if (width < 1 || width > 255) {
    throw py::value_error("a record has 1 to 255 numbers, not " + std::to_string(width));
  }
  return static_cast<std::size_t>(width);
}

// A 2-D uint8 array, C-contiguous: the caller's own memory when it is so already, a copy
// otherwise.
py::array_t<std::uint8_t, py::array::c_style> Records(const py::handle& records) {
  // The type is checked first so that the error names the caller's Python type, for example
  // "list".
  if (!py::isinstance<py::array>(records)) {
    throw py::type_error(std::string("records must be a 2-D numpy.ndarray of uint8, not ") +
                         std::string(py::str(py::type::handle_of(records).attr("__name__"))));
  }
  const auto array = py::reinterpret_borrow<py::array>(records);
  // Only an exact uint8 dtype is accepted, so an int64 array raises TypeError instead of being
  // narrowed.
  if (!array.dtype().is(py::dtype::of<std::uint8_t>())) {
    throw py::type_error("records must have dtype uint8, not " +
                         std::string(py::str(array.dtype())));
  }
  if (array.ndim() != 2) {
    throw py::value_error("records must be a 2-D array, one record per row, not " +
                          std::to_string(array.ndim()) + "-D");
  }
  // Called only for its exception; shape(1) is the record width, shape(0) the record count.
  CheckedWidth(array.shape(1));
  // ensure returns an array that owns or references the data, so the pointer taken from it in
  // PerRecord stays valid for as long as the local lives.
  return py::array_t<std::uint8_t, py::array::c_style>::ensure(array);
}

// One result per record of the 2-D array, by `call(in, count, width, out)`, a libhashbin call
// that runs with the GIL released.
template <typename Result, typename Call>
py::array_t<Result> PerRecord(const py::handle& records_object, Call call) {
  const auto records = Records(records_object);
  const auto count = static_cast<std::size_t>(records.shape(0));
  const auto width = static_cast<std::size_t>(records.shape(1));
  // One result per row; a 0-row array gives an empty result, and the call gets count 0.
  py::array_t<Result> results(static_cast<py::ssize_t>(count));
  // The pointers are taken while the GIL is held; records and results stay alive as locals, so
  // they remain valid after the release.
  const std::uint8_t* in = records.data();
  Result* out = results.mutable_data();
  int status;
  {
    // Only the library call runs unlocked; no Python object is touched inside the block.
    py::gil_scoped_release unlocked;
    status = call(in, count, width, out);
  }
  // The status is checked after the GIL is back, since raising needs it; the results are dropped
  // on failure.
  if (status != HASHBIN_OK) throw py::value_error(hashbin_status_text(status));
  return results;
}

py::array_t<std::uint32_t> Keys(const py::handle& records_object) {
  return PerRecord<std::uint32_t>(records_object, hashbin_keys);
}

py::array_t<std::uint16_t> Buckets(const py::handle& records_object, long long n) {
  const std::uint32_t checked_n = CheckedN(n);
  // The lambda binds checked_n so that hashbin_buckets fits the four-argument shape PerRecord
  // calls.
  return PerRecord<std::uint16_t>(
      records_object, [checked_n](const std::uint8_t* in, std::size_t count, std::size_t width,
                                  std::uint16_t* out) {
        return hashbin_buckets(in, count, width, checked_n, out);
      });
}

// A view into the bytes object's own buffer, valid while the caller's reference lives; the length
// must be 1..255.
std::string_view RecordBytes(const py::bytes& record) {
  const std::string_view bytes = record;
  CheckedWidth(static_cast<long long>(bytes.size()));
  return bytes;
}

std::uint32_t Key(const py::bytes& record) {
  const std::string_view bytes = RecordBytes(record);
  std::uint32_t key = 0;
  hashbin_key(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &key);
  return key;
}

std::uint16_t Bucket(const py::bytes& record, long long n) {
  const std::uint32_t checked_n = CheckedN(n);
  const std::string_view bytes = RecordBytes(record);
  std::uint16_t bucket = 0;
  hashbin_bucket(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), checked_n,
                 &bucket);
  return bucket;
}

py::bytes Line(const py::bytes& record, long long n) {
  const std::uint32_t checked_n = CheckedN(n);
  const std::string_view bytes = RecordBytes(record);
  // The buffer is sized by HASHBIN_LINE_MAX for this record length, then cut to the length the
  // library reports.
  std::string line(HASHBIN_LINE_MAX(bytes.size()), '\0');
  std::size_t length = 0;
  hashbin_line(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), checked_n,
               line.data(), line.size(), &length);
  line.resize(length);
  return py::bytes(line);
}

// What a failed transform reports: code, message, location, byte offset of the line.
using Failure = std::tuple<int, std::string, std::uint32_t, std::uint64_t>;

// Destroys the transform on every exit from the functions below, exceptions included.
struct TransformDeleter {
  void operator()(hashbin_transform* t) const { hashbin_transform_destroy(t); }
};
using TransformPtr = std::unique_ptr<hashbin_transform, TransformDeleter>;

// A no-memory status becomes MemoryError and any other non-OK status becomes ValueError, so
// callers only ever get a live transform.
TransformPtr MakeTransform(std::size_t width, std::uint32_t n, hashbin_sink sink, void* context) {
  hashbin_transform* t = nullptr;
  const int status = hashbin_transform_create(width, n, sink, context, &t);
  if (status == HASHBIN_ERROR_NO_MEMORY) throw std::bad_alloc();
  if (status != HASHBIN_OK) throw py::value_error(hashbin_status_text(status));
  return TransformPtr(t);
}

// OK gives None and only an input error gives a Failure; every other status raises. The message is
// copied into the tuple's std::string.
std::optional<Failure> FailureOf(const hashbin_transform* t, int status) {
  if (status == HASHBIN_OK) return std::nullopt;
  if (status == HASHBIN_ERROR_NO_MEMORY) throw std::bad_alloc();
  if (status != HASHBIN_ERROR_INPUT) throw std::runtime_error(hashbin_status_text(status));
  int code = 0;
  const char* message = "";
  std::uint32_t location = 0;
  std::uint64_t offset = 0;
  hashbin_transform_failure(t, &code, &message, &location, &offset);
  return Failure{code, message, location, offset};
}

// The Stream sink: it appends to the member string while the GIL is released, touching no Python
// object, and returning 0 reports success.
int AppendTo(void* context, const char* data, std::size_t size) {
  static_cast<std::string*>(context)->append(data, size);
  return 0;
}

// The bytes of a contiguous buffer (bytes, bytearray, memoryview, array), held while in use.
class ContiguousBytes {
 public:
  // PyBUF_SIMPLE asks for one contiguous run of bytes; an object that cannot export one leaves a
  // Python error, which is rethrown.
  explicit ContiguousBytes(const py::object& data) {
    if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  // Each successful GetBuffer is balanced here, so the exporter is released even when a call in
  // between throws.
  ~ContiguousBytes() { PyBuffer_Release(&view_); }
  ContiguousBytes(const ContiguousBytes&) = delete;
  ContiguousBytes& operator=(const ContiguousBytes&) = delete;
  const void* data() const { return view_.buf; }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

// The output of a whole transform, made straight into the bytes object that is returned: room
// for more than the lines usually take is asked for at once, and only the pages written are ever
// touched. Growing takes the GIL again, which the transform released.
struct BytesSink {
  // An owned reference that the destructor drops unless Take has handed it on.
  PyObject* bytes = nullptr;
  // The bytes written so far; capacity is the allocated length, and size never exceeds it.
  std::size_t size = 0;
  std::size_t capacity = 0;

  explicit BytesSink(std::size_t room) : capacity(room) {
    bytes = PyBytes_FromStringAndSize(nullptr, static_cast<py::ssize_t>(room));
    if (bytes == nullptr) throw py::error_already_set();
  }
  ~BytesSink() { Py_XDECREF(bytes); }
  BytesSink(const BytesSink&) = delete;
  BytesSink& operator=(const BytesSink&) = delete;

  static int Append(void* context, const char* data, std::size_t length) {
    auto* sink = static_cast<BytesSink*>(context);
    if (sink->capacity - sink->size < length) {
      const py::gil_scoped_acquire locked;
      // Doubling, or just enough when one write is larger; for example, capacity 1000, size 990
      // and length 50 give max(2000, 1040) = 2000.
      const std::size_t grown = std::max(2 * sink->capacity, sink->size + length);
      // _PyBytes_Resize may move the object and updates sink->bytes through the pointer; on
      // failure it leaves the pointer null and a Python error set.
      if (_PyBytes_Resize(&sink->bytes, static_cast<py::ssize_t>(grown)) != 0) {
        PyErr_Clear();  // bytes is null now: the run ends with a failed sink
        return 1;
      }
      sink->capacity = grown;
    }
    std::memcpy(PyBytes_AS_STRING(sink->bytes) + sink->size, data, length);
    sink->size += length;
    return 0;
  }

  py::bytes Take() {
    // Shrinks to the bytes written; exchange leaves null behind, so the destructor's Py_XDECREF
    // does nothing afterwards.
    if (_PyBytes_Resize(&bytes, static_cast<py::ssize_t>(size)) != 0) throw py::error_already_set();
    return py::reinterpret_steal<py::bytes>(std::exchange(bytes, nullptr));
  }
};

// The whole input at once: the output (up to a failure) and the failure, if any.
std::tuple<py::bytes, std::optional<Failure>> Transform(const py::object& data, long long width,
                                                        long long n) {
  const std::size_t checked_width = CheckedWidth(width);
  const std::uint32_t checked_n = CheckedN(n);
  // The widths are checked before the buffer is taken, so bad arguments raise without touching the
  // data.
  const ContiguousBytes input(data);
  const std::size_t size = input.size();
  // Lines of one-digit numbers are about twice their text; a record of zeros for no text.
  BytesSink output(2 * size + HASHBIN_LINE_MAX(255));
  // output is declared before t, so it is destroyed after it and outlives every Append the
  // transform could make.
  TransformPtr t = MakeTransform(checked_width, checked_n, &BytesSink::Append, &output);
  int status;
  {
    py::gil_scoped_release unlocked;
    status = hashbin_transform_push(t.get(), input.data(), size);
    // finish runs only after a successful push, so a push failure keeps its own status for
    // FailureOf.
    if (status == HASHBIN_OK) status = hashbin_transform_finish(t.get());
  }
  // Append reports a failed resize as a sink error, which reaches Python as MemoryError.
  if (status == HASHBIN_ERROR_SINK) throw std::bad_alloc();
  std::optional<Failure> failure = FailureOf(t.get(), status);
  // Take runs on an input failure too, so the lines produced before it are returned alongside the
  // Failure.
  return {output.Take(), failure};
}

struct FileSink {
  std::FILE* file;
  // The errno of the first failed write, or EIO, kept for the OSError raised after the run.
  int error = 0;
};

int WriteTo(void* context, const char* data, std::size_t size) {
  auto* sink = static_cast<FileSink*>(context);
  // A short write fails the transform with status 1; errno falls back to EIO when fwrite left it
  // at zero.
  if (std::fwrite(data, 1, size, sink->file) == size) return 0;
  sink->error = errno != 0 ? errno : EIO;
  return 1;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The tool's run over files: the lines go to the output as they are made; a failure leaves the
// lines before it there.
std::optional<Failure> Run(const std::string& input_path, const std::string& output_path,
                           long long width, long long n) {
  const std::size_t checked_width = CheckedWidth(width);
  const std::uint32_t checked_n = CheckedN(n);
  // The input file is closed by unique_ptr on every path; the output is closed by hand below so
  // that the result of fclose can be checked.
  std::unique_ptr<std::FILE, FileCloser> in(std::fopen(input_path.c_str(), "rb"));
  if (!in) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, input_path.c_str());
    throw py::error_already_set();
  }
  std::FILE* out_file = std::fopen(output_path.c_str(), "wb");
  if (out_file == nullptr) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, output_path.c_str());
    throw py::error_already_set();
  }
  FileSink sink{out_file};
  TransformPtr t = MakeTransform(checked_width, checked_n, &WriteTo, &sink);
  int status = HASHBIN_OK;
  int read_error = 0;
  {
    py::gil_scoped_release unlocked;
    // The 1 MiB buffer is made after the release; the loop uses only C++ and C calls.
    std::vector<char> piece(1 << 20);
    std::size_t got;
    // Stops at the first non-OK push, or when fread returns 0 at end of file or on an error.
    while (status == HASHBIN_OK &&
           (got = std::fread(piece.data(), 1, piece.size(), in.get())) > 0) {
      status = hashbin_transform_push(t.get(), piece.data(), got);
    }
    // ferror tells a read error apart from the end of the file, since both stop the loop.
    if (std::ferror(in.get())) read_error = errno != 0 ? errno : EIO;
    if (status == HASHBIN_OK && read_error == 0) status = hashbin_transform_finish(t.get());
  }
  // fclose flushes buffered output, so a late write failure shows up here; it runs before any of
  // the raises below.
  const bool closed = std::fclose(out_file) == 0;
  // A read error is reported first, against the input path.
  if (read_error != 0) {
    errno = read_error;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, input_path.c_str());
    throw py::error_already_set();
  }
  // A failed write or close is reported against the output path, with the sink's errno or EIO.
  if (status == HASHBIN_ERROR_SINK || !closed) {
    errno = sink.error != 0 ? sink.error : EIO;
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, output_path.c_str());
    throw py::error_already_set();
  }
  // What is left is OK, which gives None, or an input error, which gives a Failure; any other
  // status raises.
  return FailureOf(t.get(), status);
}

// A transform fed piece by piece: each push returns the lines it made certain.
class Stream {
 public:
  // output_ is declared before transform_, so the string exists when its address is passed and is
  // destroyed after the transform.
  Stream(long long width, long long n)
      : transform_(MakeTransform(CheckedWidth(width), CheckedN(n), &AppendTo, &output_)) {}

  py::bytes Push(const py::object& data) {
    const ContiguousBytes input(data);
    // The bytes returned are those AppendTo received during this call.
    return Take(
        Call([&] { return hashbin_transform_push(transform_.get(), input.data(), input.size()); }));
  }
  py::bytes Finish() {
    return Take(Call([&] { return hashbin_transform_finish(transform_.get()); }));
  }
  std::optional<Failure> failure() const {
    // Reads the status of the last push or finish; only an input error yields a Failure.
    return status_ == HASHBIN_ERROR_INPUT ? FailureOf(transform_.get(), status_) : std::nullopt;
  }

 private:
  template <typename F>
  int Call(F f) {
    // The GIL is released only around the library call; the ContiguousBytes in Push keeps the
    // Python buffer held throughout.
    py::gil_scoped_release unlocked;
    return f();
  }
  py::bytes Take(int status) {
    // Other errors raise RuntimeError and leave status_ and output_ as they were; an input error
    // still returns the lines made before it.
    if (status != HASHBIN_OK && status != HASHBIN_ERROR_INPUT) {
      throw std::runtime_error(hashbin_status_text(status));
    }
    status_ = status;
    py::bytes taken(output_);
    // Cleared so that each push or finish returns only what it added.
    output_.clear();
    return taken;
  }

  std::string output_;
  TransformPtr transform_;
  int status_ = HASHBIN_OK;
};

}  // namespace

// pybind11 converts the arguments; the long long parameters accept any Python int that fits, and
// the checks above give the range errors.
PYBIND11_MODULE(_hashbin, m) {
  m.doc() = "libhashbin's calls; use the hashbin package, which checks and documents them.";
  m.def("key", &Key);
  m.def("bucket", &Bucket);
  m.def("line", &Line);
  m.def("keys", &Keys);
  m.def("buckets", &Buckets);
  m.def("transform", &Transform);
  m.def("run", &Run);
  // The returned C strings are copied into std::string, which reaches Python as str.
  m.def("kernel", [] { return std::string(hashbin_kernel()); });
  m.def("version", [] { return std::string(hashbin_version()); });
  // Stream objects keep their transform between calls; push and finish return bytes, and failure
  // is a read-only property.
  py::class_<Stream>(m, "Stream")
      .def(py::init<long long, long long>())
      .def("push", &Stream::Push)
      .def("finish", &Stream::Finish)
      .def_property_readonly("failure", &Stream::failure);
}
