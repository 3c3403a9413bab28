// The yardstick for varnex: a bare pipelined copy with varnex's windows,
// ring and buffer alignment, and nothing else. The main thread reads each
// window, a second thread writes it, while up to three windows are in
// hand, handed over with a mutex and a condition variable.
//   pipelined_copy INPUT OUTPUT
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "window_loop.h"

namespace {

struct Ring {
    unsigned char* buffers[kWindowsInFlight];
    size_t lengths[kWindowsInFlight];
    std::mutex lock;
    std::condition_variable changed;
    uint64_t read = 0, written = 0;  // windows
    bool ended = false, failed = false;
};

void WriteWindows(Ring* ring, int output) {
    std::unique_lock<std::mutex> hold(ring->lock);
    for (;;) {
        ring->changed.wait(hold, [ring] { return ring->written < ring->read || ring->ended; });
        if (ring->written == ring->read) return;
        const size_t slot = ring->written % kWindowsInFlight;
        hold.unlock();
        for (size_t done = 0; done < ring->lengths[slot];) {
            const ssize_t put = write(output, ring->buffers[slot] + done, ring->lengths[slot] - done);
            if (put <= 0) {
                hold.lock();
                ring->failed = true;
                ring->changed.notify_all();
                return;
            }
            done += static_cast<size_t>(put);
        }
        hold.lock();
        ++ring->written;
        ring->changed.notify_all();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pipelined_copy INPUT OUTPUT\n");
        return 1;
    }
    const int input = open(argv[1], O_RDONLY);
    const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (input < 0 || output < 0) return 2;
    Ring ring;
    void* blocks[kWindowsInFlight];
    for (size_t i = 0; i < kWindowsInFlight; ++i) {
        blocks[i] = std::malloc(kWindowSize + 128);
        if (blocks[i] == nullptr) return 3;
        // Aligned to a cache line, as varnex aligns a window at offset 0.
        ring.buffers[i] = static_cast<unsigned char*>(blocks[i]) + (64 - reinterpret_cast<uintptr_t>(blocks[i]) % 64) % 64;
    }
    std::thread writer(WriteWindows, &ring, output);
    bool failed = false;
    for (uint64_t window = 0;; ++window) {
        std::unique_lock<std::mutex> hold(ring.lock);
        ring.changed.wait(hold, [&] { return ring.failed || ring.written + kWindowsInFlight > window; });
        if (ring.failed) break;
        hold.unlock();
        const size_t slot = window % kWindowsInFlight;
        size_t have = 0;
        while (have < kWindowSize) {
            const ssize_t got = read(input, ring.buffers[slot] + have, kWindowSize - have);
            if (got < 0) failed = true;
            if (got <= 0) break;
            have += static_cast<size_t>(got);
        }
        if (failed || have == 0) break;
        hold.lock();
        ring.lengths[slot] = have;
        ++ring.read;
        ring.changed.notify_all();
    }
    {
        const std::lock_guard<std::mutex> hold(ring.lock);
        ring.ended = true;
        ring.changed.notify_all();
    }
    writer.join();
    for (void* block : blocks) std::free(block);
    close(input);
    return failed || ring.failed || close(output) != 0 ? 4 : 0;
}
