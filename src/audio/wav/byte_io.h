// Byte sources and sinks of the WAV reader and writer: memory and files, and
// the two small interfaces other code implements to put its own reader (for
// example a header-repairing one) or writer under them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ombrel::audio::wav {

class Input {
 public:
  virtual ~Input() = default;
  // Reads up to dst.size() bytes; returns the count (0 only at the end) or the
  // system's error text.
  virtual std::expected<std::size_t, std::string> read(std::span<std::uint8_t> dst) = 0;
  // Bytes left to read, when the source knows its length.
  virtual std::optional<std::uint64_t> remaining() const { return std::nullopt; }
};

// Reads a byte span that must outlive the input.
class MemoryInput final : public Input {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> dst) override;
  std::optional<std::uint64_t> remaining() const override { return bytes_.size() - pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Reads an open file from its current offset; closes it when dropped.
class FileInput final : public Input {
 public:
  static std::expected<FileInput, std::string> open(const std::filesystem::path& path);
  FileInput(FileInput&& other) noexcept;
  FileInput& operator=(FileInput&&) = delete;
  ~FileInput() override;
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> dst) override;
  std::optional<std::uint64_t> remaining() const override;
  // Moves the read position to an absolute offset.
  std::expected<void, std::string> seek(std::uint64_t offset);
  // The file's length when it is a regular file.
  std::optional<std::uint64_t> size() const { return size_; }
  // The file's permission bits (mode & 07777), when fstat works.
  std::optional<unsigned> permissions() const;

 private:
  FileInput(int fd, std::optional<std::uint64_t> size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  std::optional<std::uint64_t> size_;
  std::uint64_t consumed_ = 0;
};

class Output {
 public:
  virtual ~Output() = default;
  virtual std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) = 0;
  // Moves the write position to an absolute offset (used to fill in sizes).
  virtual std::expected<void, std::string> seek(std::uint64_t offset) = 0;
  virtual std::expected<void, std::string> flush() { return {}; }
};

class MemoryOutput final : public Output {
 public:
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
  std::expected<void, std::string> seek(std::uint64_t offset) override;
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Writes a file created (or truncated) by `create`; closes it when dropped.
class FileOutput final : public Output {
 public:
  static std::expected<FileOutput, std::string> create(const std::filesystem::path& path);
  // Creates a new file and fails (EEXIST, "File exists") when anything,
  // even a dangling symbolic link, already has the name.
  static std::expected<FileOutput, std::string> create_exclusive(const std::filesystem::path& path,
                                                                 unsigned mode = 0644);
  FileOutput(FileOutput&& other) noexcept;
  FileOutput& operator=(FileOutput&&) = delete;
  ~FileOutput() override;
  std::expected<void, std::string> write(std::span<const std::uint8_t> bytes) override;
  std::expected<void, std::string> seek(std::uint64_t offset) override;
  // Flushes the data to the device (fsync).
  std::expected<void, std::string> flush() override;
  // Sets the permission bits (fchmod).
  std::expected<void, std::string> set_permissions(unsigned mode);

 private:
  explicit FileOutput(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The display text of an errno value ("No such file or directory").
std::string system_error_text(int error_number);

}  // namespace ombrel::audio::wav
