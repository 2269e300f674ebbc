/*
 * Moves the writing of waveform cache files onto a single background thread. Stores are queued
 * under one mutex, with at most one waiting entry per target file. The thread takes the oldest
 * entry, writes it outside the lock and signals done_ once the queue drains. While a store waits
 * or is being written, pending_cached_waveform can hand its in-memory sample to a reader whose
 * file stamp and content hash still match. CacheWriterHold objects pause the thread between
 * stores, and wait_for_cache_writes blocks until nothing is queued or in progress.
 */
#include "gui_app/waveform/audio_file/cache_writer.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "app_dirs/resolution.h"
#include "gui_app/waveform/audio_file/file_io.h"
#include "support/thread_name.h"
#include "support/utf8_text.h"

namespace ombrel::gui_app::waveform::audio_file {
namespace {

namespace fs = std::filesystem;

// Everything store_cached_waveform_stamped needs, captured at queue time. `target` is derived from
// dir, path and stamp and is the key for replacement and lookup.
struct PendingStore {
  fs::path dir;
  fs::path target;  // the cache file it becomes
  FileStamp stamp;
  LoadedSample sample;
  std::uint64_t cap_bytes = kDefaultCacheCapBytes;
};

// One writer thread for the process, started on the first store. It is
// detached and never joined: at exit a write in progress is abandoned as a
// temporary file of ours, which pruning removes later; the cache file it
// would have become was never put in place.
class CacheWriter {
 public:
  static CacheWriter& instance() {
    // Never destroyed: the thread may still run while static objects go.
    static CacheWriter* writer = [] {
      // The fork handlers lock the mutex before fork and unlock it in the parent, so the child
      // never inherits it held mid-update.
      auto* w = new CacheWriter;
      ::pthread_atfork([] { instance().mutex_.lock(); }, [] { instance().mutex_.unlock(); },
                       [] {
                         // Only the forking thread lives on in a child: its
                         // queue belongs to the parent.
                         auto& self = instance();
                         self.queue_.clear();
                         self.current_.reset();
                         // The writer thread does not exist in a child, so the next push there
                         // starts a new one.
                         self.thread_started_ = false;
                         self.mutex_.unlock();
                       });
      return w;
    }();
    return *writer;
  }

  // A store whose target is already waiting overwrites that entry in place and keeps its queue
  // position. Otherwise, once kMaxPendingStores are waiting, the oldest is dropped. A target that
  // is being written right now is not in the queue, so a new store for it is queued again.
  void push(PendingStore store) {
    std::lock_guard lock(mutex_);
    bool replaced = false;
    for (auto& waiting : queue_) {
      if (waiting.target == store.target) {
        waiting = std::move(store);
        ++counters_.replaced;
        replaced = true;
        break;
      }
    }
    if (!replaced) {
      if (queue_.size() >= kMaxPendingStores) {
        queue_.pop_front();
        ++counters_.dropped;
      }
      queue_.push_back(std::move(store));
    }
    // Started under the lock, so a process starts at most one thread (counting a forked child
    // separately).
    if (!thread_started_) {
      thread_started_ = true;
      std::thread([this] { run(); }).detach();
    }
    wake_.notify_all();
  }

  // Matches on both the cache file and the sample's own path.
  std::optional<LoadedSample> find(const fs::path& target, const fs::path& path) {
    std::lock_guard lock(mutex_);
    auto matches = [&](const PendingStore& s) { return s.target == target && s.sample.path == path; };
    // The newest first: a waiting store replaces nothing in progress.
    for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
      if (matches(*it)) return it->sample;
    }
    // The store being written is checked only after every waiting one.
    if (current_ && matches(*current_)) return current_->sample;
    return std::nullopt;
  }

  // Lets callers skip the stamp and hash work when nothing is queued or writing; the answer can
  // change as soon as the lock drops.
  bool idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !current_;
  }

  void count_pending_hit() {
    std::lock_guard lock(mutex_);
    ++counters_.pending_hits;
  }

  // Waits for an empty queue and no write in progress; while holds keep queued stores waiting,
  // this waits for the holds too.
  void wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return queue_.empty() && !current_; });
  }

  // Notifies so that releasing the last hold lets run() take the next store at once.
  void hold(int delta) {
    std::lock_guard lock(mutex_);
    holds_ += delta;
    wake_.notify_all();
  }

  CacheWriterCounters counters() {
    std::lock_guard lock(mutex_);
    return counters_;
  }

 private:
  void run() {
    support::set_thread_name("waveform cache writer", "wfc-writer");
    std::unique_lock lock(mutex_);
    while (true) {
      // A hold taken during a write does not stop it; it only delays the next store.
      wake_.wait(lock, [&] { return !queue_.empty() && holds_ == 0; });
      current_ = std::move(queue_.front());
      queue_.pop_front();
      // Stays valid while unlocked because only run() assigns or resets current_ in this process.
      const PendingStore& store = *current_;
      lock.unlock();
      const auto start = std::chrono::steady_clock::now();
      // Written without the lock, so push, find and hold do not wait on disk work.
      store_cached_waveform_stamped(store.dir, store.sample, store.stamp, store.cap_bytes);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      lock.lock();
      current_.reset();
      ++counters_.written;
      counters_.last_store_ms = ms;
      // wait() also needs current_ empty, which was just reset above.
      if (queue_.empty()) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<PendingStore> queue_;
  std::optional<PendingStore> current_;
  bool thread_started_ = false;
  int holds_ = 0;
  CacheWriterCounters counters_;
};

}  // namespace

// Empty paths, empty samples, samples without a summary, paths that are not valid UTF-8 and files
// that cannot be stamped are all skipped silently.
void store_cached_waveform_later_in(const fs::path& dir, const LoadedSample& sample, std::uint64_t cap_bytes) {
  if (sample.path.empty() || sample.byte_count() == 0 || !sample.summary) return;
  if (!support::utf8::is_valid(sample.path.native())) return;
  const auto stamp = file_len_and_modified_ns(sample.path);
  if (!stamp) return;
  PendingStore store;
  store.dir = dir;
  // The stamp is part of the target name, so a changed file maps to a different cache file.
  store.target = waveform_cache_file_in(dir, sample.path, *stamp);
  store.stamp = *stamp;
  store.sample = sample;
  store.cap_bytes = cap_bytes;
  CacheWriter::instance().push(std::move(store));
}

// Resolves the cache directory on every call and uses the default cap; if no directory resolves,
// nothing is stored.
void store_cached_waveform_later(const LoadedSample& sample) {
  if (sample.path.empty() || sample.byte_count() == 0) return;
  auto dir = ombrel_library::app_dirs::resolve_waveform_cache_dir();
  if (!dir) return;
  store_cached_waveform_later_in(*dir, sample, kDefaultCacheCapBytes);
}

// Runs the cheapest checks first. A match must have a content revision equal to the hash of the
// given bytes; those bytes are then attached to the returned copy and the hit is counted.
std::optional<LoadedSample> pending_cached_waveform(const fs::path& dir, const fs::path& path,
                                                    const audio::SharedBytes& bytes) {
  auto& writer = CacheWriter::instance();
  if (!bytes || writer.idle() || !support::utf8::is_valid(path.native())) return std::nullopt;
  const auto stamp = file_len_and_modified_ns(path);
  if (!stamp) return std::nullopt;
  auto sample = writer.find(waveform_cache_file_in(dir, path, *stamp), path);
  // The same checks as a cache file's: the stamp is in the name, the bytes
  // must be the ones summarised.
  if (!sample || sample->content_revision != hash_audio_content(*bytes)) return std::nullopt;
  writer.count_pending_hit();
  sample->bytes = bytes;
  return sample;
}

// Checks idle before resolving the directory, so an idle writer costs only a lock.
std::optional<LoadedSample> pending_cached_waveform(const fs::path& path, const audio::SharedBytes& bytes) {
  if (CacheWriter::instance().idle()) return std::nullopt;
  auto dir = ombrel_library::app_dirs::resolve_waveform_cache_dir();
  if (!dir) return std::nullopt;
  return pending_cached_waveform(*dir, path, bytes);
}

// A hold lasts for the object's lifetime: construction adds one and destruction removes it.
CacheWriterHold::CacheWriterHold() { CacheWriter::instance().hold(1); }
CacheWriterHold::~CacheWriterHold() { CacheWriter::instance().hold(-1); }

void wait_for_cache_writes() { CacheWriter::instance().wait(); }

CacheWriterCounters cache_writer_counters() { return CacheWriter::instance().counters(); }

}  // namespace ombrel::gui_app::waveform::audio_file
