/*
 * Implements the byte sources and sinks over stdio files and memory. The open functions take the
 * standard stream for "-" or open a path, and the file objects close just the files that were
 * opened for them. A file object keeps its first failure as text and reports it through error().
 * Buffered output can fail late, so a writer has to check Close as well as Write.
 */
#include "byte_stream.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

namespace zvtool {

namespace {

std::string SystemError(int code) { return strerror(code); }

class FileSource : public ByteSource {
 public:
  FileSource(FILE* file, std::string name, bool owned, int64_t size)
      : file_(file), name_(std::move(name)), owned_(owned), left_(size) {}
  ~FileSource() override {
    if (owned_) fclose(file_);
  }
  size_t Read(uint8_t* dst, size_t n) override {
    const size_t got = fread(dst, 1, n, file_);
    if (got < n && ferror(file_) && error_.empty()) error_ = SystemError(errno);
    if (left_ >= 0) left_ -= static_cast<int64_t>(got);
    return got;
  }
  std::string error() const override { return error_; }
  // A file that grows while it is read can take left_ below zero; the answer then turns into
  // "unknown" rather than a wrong count.
  int64_t remaining() const override { return left_ < 0 ? -1 : left_; }
  const std::string& name() const override { return name_; }

 private:
  FILE* file_;
  std::string name_;
  bool owned_;
  int64_t left_;
  std::string error_;
};

class FileSink : public ByteSink {
 public:
  FileSink(FILE* file, std::string name, bool owned) : file_(file), name_(std::move(name)), owned_(owned) {}
  ~FileSink() override { Close(); }
  bool Write(const uint8_t* src, size_t n) override {
    if (!error_.empty()) return false;
    if (fwrite(src, 1, n, file_) != n) {
      error_ = SystemError(errno);
      return false;
    }
    return true;
  }
  bool Close() override {
    // A second Close, such as the destructor's, finds file_ null and repeats the first verdict.
    if (!file_) return error_.empty();
    const int flushed = fflush(file_);
    if (flushed != 0 && error_.empty()) error_ = SystemError(errno);
    // fclose comes before the test of error_ so that an owned file is closed even after a failed
    // flush. Standard output is flushed but left open.
    if (owned_ && fclose(file_) != 0 && error_.empty()) error_ = SystemError(errno);
    file_ = nullptr;
    return error_.empty();
  }
  std::string error() const override { return error_; }
  const std::string& name() const override { return name_; }

 private:
  FILE* file_;
  std::string name_;
  bool owned_;
  std::string error_;
};

class DeferredSink : public ByteSink {
 public:
  explicit DeferredSink(std::string path) : path_(std::move(path)), name_(path_ == "-" ? "standard output" : path_) {}
  bool Write(const uint8_t* src, size_t n) override { return Opened() && sink_->Write(src, n); }
  bool Close() override { return Opened() && sink_->Close(); }
  std::string error() const override { return sink_ ? sink_->error() : error_; }
  const std::string& name() const override { return name_; }

 private:
  // A failed open leaves error_ set, so later calls fail with the same message instead of trying
  // again.
  bool Opened() {
    if (!sink_ && error_.empty()) {
      if (path_ == "-") {
        sink_ = std::make_unique<FileSink>(stdout, name_, false);
      } else if (FILE* file = fopen(path_.c_str(), "wb")) {
        sink_ = std::make_unique<FileSink>(file, path_, true);
      } else {
        error_ = SystemError(errno);
      }
    }
    return sink_ != nullptr;
  }
  // path_ has to stay ahead of name_: the constructor moves the path into it, then reads it to set
  // name_.
  std::string path_, name_;
  std::unique_ptr<ByteSink> sink_;
  std::string error_;
};

// The size of a regular file, or -1 for a pipe, a terminal or anything that
// cannot seek.
int64_t SizeOf(FILE* file) {
  // Counts from the current position, so a redirected stream that is already partly read reports
  // what is left.
  const off_t here = ftello(file);
  if (here < 0 || fseeko(file, 0, SEEK_END) != 0) return -1;
  const off_t end = ftello(file);
  if (fseeko(file, here, SEEK_SET) != 0 || end < here) return -1;
  return static_cast<int64_t>(end - here);
}

}  // namespace

std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error) {
  if (path == "-") return std::make_unique<FileSource>(stdin, "standard input", false, SizeOf(stdin));
  FILE* file = fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot open " + path + ": " + SystemError(errno);
    return nullptr;
  }
  // Reading a directory "opens" but fails at the first read; say so now.
  uint8_t probe;
  if (fread(&probe, 1, 1, file) != 1 && ferror(file)) {
    *error = "cannot read " + path + ": " + SystemError(errno);
    // Closed after the message is built, since fclose may change errno.
    fclose(file);
    return nullptr;
  }
  // Puts the probed byte back so that the first Read sees it. An empty file has hit its end
  // instead, and probe was never set.
  if (!feof(file)) ungetc(probe, file);
  return std::make_unique<FileSource>(file, path, true, SizeOf(file));
}

std::unique_ptr<ByteSink> OpenFileSink(const std::string& path, std::string* error) {
  if (path == "-") return std::make_unique<FileSink>(stdout, "standard output", false);
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot write " + path + ": " + SystemError(errno);
    return nullptr;
  }
  return std::make_unique<FileSink>(file, path, true);
}

bool ReadAsTheyCome(ByteSource& source, uint64_t count, std::vector<uint8_t>* bytes) {
  constexpr size_t kFirstChunk = size_t{1} << 16;
  bytes->clear();
  while (bytes->size() < count) {
    const size_t have = bytes->size();
    // Doubles what is held, starting at 64 KiB: a count of 200000 is read as 65536, 65536 and a
    // last 68928.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(count - have, std::max(have, kFirstChunk)));
    bytes->resize(have + chunk);
    const size_t got = source.Read(bytes->data() + have, chunk);
    bytes->resize(have + got);
    if (got < chunk) break;
  }
  return bytes->size() == count;
}

std::unique_ptr<ByteSink> OpenFileSinkLater(const std::string& path) {
  return std::make_unique<DeferredSink>(path);
}

size_t MemorySource::Read(uint8_t* dst, size_t n) {
  // Compares n with the remainder because pos_ + n could overflow.
  const size_t got = n < size_ - pos_ ? n : size_ - pos_;
  if (got) memcpy(dst, data_ + pos_, got);
  pos_ += got;
  return got;
}

bool MemorySink::Write(const uint8_t* src, size_t n) {
  bytes_.insert(bytes_.end(), src, src + n);
  return true;
}

}  // namespace zvtool
