// RowsAhead: the fetching thread and the hand-over of its chunks, in order,
// to the query's reader.
#include "platform/dbx/FetchAhead.h"

#include <algorithm>
#include <memory>

namespace dbx {

using namespace Firebird;

namespace {

// A count the caller asked for is used as it stands, without the clamp. Otherwise 100-byte rows
// give 65536 / 100 = 655, cut to 512, and a row longer than 65536 bytes gives 0, raised to 1 so
// that a chunk holds at least one row.
unsigned RowsPerChunk(unsigned rowLength, unsigned asked) {
    if (asked) return asked;
    const std::size_t fit = RowsAhead::kChunkBytes / std::max(rowLength, 1u);
    return static_cast<unsigned>(std::clamp<std::size_t>(fit, 1, RowsAhead::kMaxChunkRows));
}

}  // namespace

RowsAhead::RowsAhead(unsigned rowLength, unsigned chunkRows)
    : rowLength_(rowLength), chunkRows_(RowsPerChunk(rowLength, chunkRows)) {
    const std::size_t chunkBytes = std::size_t(rowLength_) * chunkRows_;
    storage_.resize(chunkBytes * kChunks);
    for (unsigned i = 0; i < kChunks; ++i) chunks_[i].rows = storage_.data() + i * chunkBytes;
}

void RowsAhead::Start(IResultSet* cursor, fb::Status& st) {
    cursor_ = cursor;
    status_ = std::addressof(st);
    thread_ = std::thread([this] { Run(); });
}

void RowsAhead::Stop() noexcept {
    if (!thread_.joinable()) return;
    {
        // Set under the mutex so that the thread cannot test its wait condition, miss the
        // notification and then sleep through the join.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopping_.store(true, std::memory_order_relaxed);
    freedCv_.notify_one();
    // At most the fetch under way is waited for.
    thread_.join();
}

void RowsAhead::Run() noexcept {
    for (std::size_t n = 0;; ++n) {
        {
            std::unique_lock lock(mutex_);
            // Chunk n reuses the buffer of chunk n - 4. With nothing released, chunks 0 to 3 may
            // be filled, and chunk 4 waits until the reader has released chunk 0.
            freedCv_.wait(lock, [&] { return stop_ || n < released_ + kChunks; });
            if (stop_) return;
        }
        Chunk& c = chunks_[n % kChunks];
        unsigned count = 0;
        bool last = false, failed = false;
        while (count < chunkRows_) {
            if (stopping_.load(std::memory_order_relaxed)) return;
            const int r = cursor_->fetchNext(status_->get(), c.rows + std::size_t(count) * rowLength_);
            // Rows fetched before the end or an error are still handed over, so the reader gets
            // them before it learns of either.
            if (r != IStatus::RESULT_OK) {
                last = true;
                failed = status_->failed();
                break;
            }
            ++count;
        }
        {
            std::lock_guard lock(mutex_);
            c.count = count;
            c.last = last;
            failed_ = failed;
            ++filled_;
        }
        filledCv_.notify_one();
        if (last) return;
    }
}

const unsigned char* RowsAhead::Next() {
    if (ended_) return nullptr;
    // Read without the lock: the thread does not refill this chunk until released_ has moved past
    // it.
    if (current_ && ++pos_ < current_->count)
        return current_->rows + std::size_t(pos_) * rowLength_;
    if (current_ && current_->last) {
        ended_ = true;
        Stop();
        return nullptr;
    }
    {
        std::unique_lock lock(mutex_);
        // Releasing the chunk ends the life of the row bytes handed out from it. The first call
        // has no chunk to release.
        if (current_) ++released_;
        filledCv_.wait(lock, [&] { return filled_ > released_; });
        current_ = &chunks_[released_ % kChunks];
    }
    freedCv_.notify_one();
    pos_ = 0;
    if (current_->count) return current_->rows;
    ended_ = true;   // only the last chunk can be empty
    Stop();
    return nullptr;
}

}  // namespace dbx
