/*
 * Implements the WAV code's byte interfaces over POSIX descriptors and over memory. Every failure
 * returns the errno message as text. The file types own their descriptor: a move leaves -1 behind,
 * so only the new owner closes it. FileInput tracks how many bytes were consumed so that
 * remaining() can compare that count with the size taken from fstat at open.
 */
#include "audio/wav/byte_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace ombrel::audio::wav {

std::string system_error_text(int error_number) {
  // The system category's message is the platform's text for the errno value.
  return std::error_code(error_number, std::system_category()).message();
}

std::expected<std::size_t, std::string> MemoryInput::read(std::span<std::uint8_t> dst) {
  // At the end of the span n is 0, which callers treat as end of input.
  const std::size_t n = std::min(dst.size(), bytes_.size() - pos_);
  if (n > 0) std::memcpy(dst.data(), bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

std::expected<FileInput, std::string> FileInput::open(const std::filesystem::path& path) {
  // O_CLOEXEC keeps the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  std::optional<std::uint64_t> size;
  struct stat st {};
  // The size stays none for pipes, devices or a failed fstat, and remaining() then reports an
  // unknown length.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
  return FileInput(fd, size);
}

FileInput::FileInput(FileInput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), consumed_(other.consumed_) {}

FileInput::~FileInput() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<std::size_t, std::string> FileInput::read(std::span<std::uint8_t> dst) {
  // A read interrupted by a signal (EINTR) is retried. A short positive count is returned as it
  // is, so callers loop until they have enough.
  while (true) {
    const ssize_t n = ::read(fd_, dst.data(), dst.size());
    if (n >= 0) {
      // consumed_ is the position assumed by remaining(). It counts from offset 0, or from the
      // last seek.
      consumed_ += static_cast<std::uint64_t>(n);
      return static_cast<std::size_t>(n);
    }
    if (errno != EINTR) return std::unexpected(system_error_text(errno));
  }
}

std::optional<std::uint64_t> FileInput::remaining() const {
  if (!size_) return std::nullopt;
  // This is clamped at 0 when more was read than fstat reported, as with a file that grew after it
  // was opened.
  return *size_ > consumed_ ? *size_ - consumed_ : 0;
}

std::expected<void, std::string> FileInput::seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(system_error_text(errno));
  // After a seek the absolute offset becomes the consumed count, so remaining() is size minus
  // offset.
  consumed_ = offset;
  return {};
}

std::optional<unsigned> FileInput::permissions() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  // The mask keeps the rwx, setuid, setgid and sticky bits and drops the file-type bits.
  return static_cast<unsigned>(st.st_mode & 07777);
}

std::expected<void, std::string> MemoryOutput::write(std::span<const std::uint8_t> bytes) {
  // A write past the end grows the buffer. A write after a backward seek overwrites in place,
  // which is how sizes get patched.
  if (pos_ + bytes.size() > bytes_.size()) bytes_.resize(pos_ + bytes.size());
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(pos_));
  pos_ += bytes.size();
  return {};
}

std::expected<void, std::string> MemoryOutput::seek(std::uint64_t offset) {
  // Seeking to exactly size() is allowed (the append position). Seeking further would leave a gap,
  // so it is refused.
  if (offset > bytes_.size()) return std::unexpected(std::string("seek beyond the end of the buffer"));
  pos_ = static_cast<std::size_t>(offset);
  return {};
}

std::expected<FileOutput, std::string> FileOutput::create(const std::filesystem::path& path) {
  // An existing file is truncated. A new one gets 0644, reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  return FileOutput(fd);
}

std::expected<FileOutput, std::string> FileOutput::create_exclusive(const std::filesystem::path& path,
                                                                   unsigned mode) {
  // The mode applies only because the file is new, and it is still reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return std::unexpected(system_error_text(errno));
  return FileOutput(fd);
}

FileOutput::FileOutput(FileOutput&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::string> FileOutput::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  // write may accept fewer bytes than offered, so this loops until every byte is out. EINTR is
  // retried.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

std::expected<void, std::string> FileOutput::seek(std::uint64_t offset) {
  // Unlike FileInput::seek, no position is recorded; later writes simply continue from the offset.
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return std::unexpected(system_error_text(errno));
  return {};
}

std::expected<void, std::string> FileOutput::set_permissions(unsigned mode) {
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

std::expected<void, std::string> FileOutput::flush() {
  // fsync returns only once the kernel has written the file's data to the device.
  if (::fsync(fd_) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

}  // namespace ombrel::audio::wav
