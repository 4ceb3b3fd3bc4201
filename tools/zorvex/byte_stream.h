// Byte sources and sinks: files, the standard streams and memory, behind one
// small interface so that the readers and writers can be tested and fuzzed
// without touching a file.
#ifndef ZORVEX_TOOL_BYTE_STREAM_H
#define ZORVEX_TOOL_BYTE_STREAM_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace zvtool {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes and returns how many it got; fewer than n means the
  // end of the data or a read error (error() then says which).
  virtual size_t Read(uint8_t* dst, size_t n) = 0;
  // Empty unless a read failed for another reason than the end of the data.
  virtual std::string error() const { return {}; }
  // Bytes left to read when that is known in advance (a regular file), else
  // -1.
  virtual int64_t remaining() const { return -1; }
  // The name used in messages: the file name, or "standard input".
  virtual const std::string& name() const = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // False on failure (error() says why); a failed sink stays failed.
  virtual bool Write(const uint8_t* src, size_t n) = 0;
  // Pushes buffered bytes out and, for a file, closes it.
  virtual bool Close() = 0;
  virtual std::string error() const = 0;
  virtual const std::string& name() const = 0;
};

// Reads up to count bytes into *bytes (replacing what it held) in chunks that
// grow as the bytes come, so that a size announced by a header costs memory
// only once the data is there. Returns true when all count came.
bool ReadAsTheyCome(ByteSource& source, uint64_t count, std::vector<uint8_t>* bytes);

// "-" opens the standard stream. On failure the result is null and *error
// holds a one-line message.
std::unique_ptr<ByteSource> OpenFileSource(const std::string& path, std::string* error);
std::unique_ptr<ByteSink> OpenFileSink(const std::string& path, std::string* error);
// A file sink that creates (or truncates) its file only at the first write
// or at Close, so that a run that fails before its first frame leaves an
// existing file as it was.
std::unique_ptr<ByteSink> OpenFileSinkLater(const std::string& path);

class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size, std::string name = "memory")
      : data_(data), size_(size), name_(std::move(name)) {}
  size_t Read(uint8_t* dst, size_t n) override;
  int64_t remaining() const override { return static_cast<int64_t>(size_ - pos_); }
  const std::string& name() const override { return name_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::string name_;
};

class MemorySink : public ByteSink {
 public:
  bool Write(const uint8_t* src, size_t n) override;
  bool Close() override { return true; }
  std::string error() const override { return {}; }
  const std::string& name() const override { return name_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  std::string name_ = "memory";
};

}  // namespace zvtool

#endif  // ZORVEX_TOOL_BYTE_STREAM_H
