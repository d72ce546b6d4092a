#pragma once
// Reading an open cursor's rows on a thread of its own, a few chunks ahead
// of the query's reader, so that what the reader does with a row overlaps
// the engine's work on the next ones. Private to platform/dbx.
#include <firebird/Interface.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dbx/FbRaw.h"

namespace dbx {

class RowsAhead {
public:
    // How many chunks are filled or read at a time: the reader's, the one
    // being filled, and slack for the reader's uneven pace.
    static constexpr unsigned kChunks = 4;
    // The size of a chunk when the caller leaves it to the row's length.
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    static constexpr unsigned kMaxChunkRows = 512;

    // Rows of rowLength bytes, chunkRows a chunk (0: about kChunkBytes). The
    // chunks are allocated once here and reused for the whole read.
    RowsAhead(unsigned rowLength, unsigned chunkRows);
    ~RowsAhead() { Stop(); }
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    // Starts the thread that fetches from cursor with st (both the caller's:
    // nobody else may fetch from the cursor or use st until Stop or the end
    // of the rows). Raises std::system_error when no thread can be started.
    void Start(Firebird::IResultSet* cursor, fb::Status& st);
    // Stops the thread and waits for it: after this the thread never touches
    // the cursor again. Idempotent.
    void Stop() noexcept;

    // The next row's bytes, waiting for the thread while its chunk is being
    // filled; null at the end of the rows, the thread then stopped: Failed()
    // tells whether the engine reported an error there (in st) or the end.
    // The bytes stay valid until the next call.
    const unsigned char* Next();
    bool Failed() const { return failed_; }
    unsigned ChunkRows() const { return chunkRows_; }

private:
    struct Chunk {
        unsigned char* rows = nullptr;
        unsigned count = 0;   // rows the thread fetched into it
        bool last = false;    // the rows end after these (the end or an error)
    };
    void Run() noexcept;

    const unsigned rowLength_;
    const unsigned chunkRows_;
    std::vector<unsigned char> storage_;
    Chunk chunks_[kChunks];
    Firebird::IResultSet* cursor_ = nullptr;
    fb::Status* status_ = nullptr;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable filledCv_, freedCv_;
    std::size_t filled_ = 0;     // chunks the thread has handed over, in order
    std::size_t released_ = 0;   // chunks the reader is done with
    bool stop_ = false;
    std::atomic<bool> stopping_{false};   // read between rows without the lock
    bool failed_ = false;                 // written by the thread before its last hand-over

    // The reader's side.
    const Chunk* current_ = nullptr;   // null before the first chunk
    unsigned pos_ = 0;
    bool ended_ = false;
};

}  // namespace dbx
