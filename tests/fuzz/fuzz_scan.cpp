// The scan on arbitrary bytes: both passes agree, the output buffer of the
// counted size is written exactly, and the bytes are those of the model,
// also when the output is built from the occurrences the count recorded,
// and when the walk runs once into a buffer of the output's bound, and
// from the occurrences recorded where they are few.
// Input: a byte giving the search string's length, one the replacement's,
// then the search string, the replacement and the window.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scan.h"
#include "support/walk_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t l = 1 + data[0] % 8, m = data[1] % 8;
    if (size < 2 + l + m) return 0;
    std::string p(reinterpret_cast<const char*>(data + 2), l);
    const std::string q(reinterpret_cast<const char*>(data + 2 + l), m);
    if (p.find('\0') != std::string::npos || q.find('\0') != std::string::npos) return 0;
    const std::string window(reinterpret_cast<const char*>(data + 2 + l + m), size - 2 - l - m);
    const auto* bytes = reinterpret_cast<const unsigned char*>(window.data());

    const uint64_t counted = CountResultLength(window.size(), bytes, p.c_str(), q.c_str());
    std::vector<unsigned char> out(counted);
    const uint64_t written = ReplaceOccurrences(window.size(), bytes, out.data(), p.c_str(), q.c_str());
    if (written != counted) std::abort();
    const std::string model = ModelWalk(window, p, q).output;
    if (model != std::string(out.begin(), out.end())) std::abort();

    // Once, into a buffer of the bound (and nothing past it, no byte at all
    // for a window without occurrences), with and without a stop: the same
    // bytes and the same stop as the two passes.
    const uint64_t bound = OutputBound(window.size(), l, m);
    if (bound < counted) std::abort();
    for (const bool stopping : {false, true}) {
        std::vector<unsigned char> once(bound + 1, 0xA5);
        size_t onceStop = 0, exactStop = 0;
        bool unchanged = false;
        const uint64_t length = ReplaceWithinBound(window.size(), bytes, once.data(), p.c_str(), q.c_str(),
                                                   stopping ? &onceStop : nullptr, &unchanged);
        const uint64_t exact = CountResultLength(window.size(), bytes, p.c_str(), q.c_str(),
                                                 stopping ? &exactStop : nullptr);
        const std::string got = unchanged ? window.substr(0, static_cast<size_t>(length))
                                          : std::string(once.begin(), once.begin() + static_cast<long>(length));
        if (length != exact || got != model.substr(0, static_cast<size_t>(exact)) || onceStop != exactStop ||
            !std::all_of(once.begin() + static_cast<long>(unchanged ? 0 : bound), once.end(),
                         [](unsigned char b) { return b == 0xA5; }))
            std::abort();
    }

    // Stopping before the tail: the same bytes up to the stop, and the stop
    // is where fewer than L bytes are left and no attempt is under way.
    size_t countStop = 0, replaceStop = 0;
    const uint64_t head = CountResultLength(window.size(), bytes, p.c_str(), q.c_str(), &countStop);
    std::vector<unsigned char> part(head);
    if (ReplaceOccurrences(window.size(), bytes, part.data(), p.c_str(), q.c_str(), &replaceStop) != head ||
        countStop != replaceStop || window.size() - countStop > (window.size() < l ? window.size() : l - 1) ||
        head + (window.size() - countStop) != counted ||
        !std::equal(part.begin(), part.end(), out.begin()))
        std::abort();

    // The output built from the occurrences the counting pass recorded, in
    // a record with room for a few of them or for all: the same bytes and
    // the same stop.
    for (const size_t capacity : {size_t{3}, window.size()}) {
        std::vector<uint32_t> offsets(capacity);
        OccurrenceRecord record = {offsets.data(), capacity, 0, false, 0};
        size_t recordStop = 0, builtStop = 0;
        if (CountResultLength(window.size(), bytes, p.c_str(), q.c_str(), &recordStop, &record) != head)
            std::abort();
        std::vector<unsigned char> built(head);
        if (ReplaceOccurrences(window.size(), bytes, built.data(), p.c_str(), q.c_str(), &builtStop, &record) !=
                head ||
            built != part || recordStop != countStop || builtStop != countStop)
            std::abort();
    }

    // The occurrences recorded where they are few, with and without a
    // stop: with room for all (a window of n bytes holds n at most), the
    // runs between them with a replacement for each give the model's bytes,
    // and the same stop; with less room, the record is complete exactly
    // where they fit, and holds the first of them.
    const Substitution strings = SubstitutionOf(p.c_str(), q.c_str());
    for (const bool stopping : {false, true}) {
        const std::string expected = stopping ? std::string(part.begin(), part.end()) : model;
        std::vector<uint32_t> all(window.size() + 1);
        OccurrenceRecord full = {all.data(), window.size(), 0, false, 0};
        size_t fewStop = 0;
        if (!RecordFewOccurrences(window.size(), bytes, strings, stopping ? &fewStop : nullptr, &full) ||
            !full.complete || full.end != (stopping ? countStop : window.size()) ||
            (stopping && fewStop != countStop))
            std::abort();
        std::string pieces;
        size_t run = 0;
        for (size_t k = 0; k < full.count; ++k) {
            pieces.append(window, run, full.offsets[k] - run);
            pieces += q;
            run = full.offsets[k] + l;
        }
        pieces.append(window, run, full.end - run);
        if (pieces != expected) std::abort();
        for (const size_t capacity : {size_t{0}, size_t{1}, size_t{3}}) {
            std::vector<uint32_t> offsets(capacity + 1);
            OccurrenceRecord record = {offsets.data(), capacity, 0, false, 0};
            const bool few = RecordFewOccurrences(window.size(), bytes, strings, stopping ? &fewStop : nullptr, &record);
            if (few != (full.count <= capacity) || few != record.complete ||
                record.count != std::min(capacity, full.count) ||
                !std::equal(offsets.begin(), offsets.begin() + static_cast<long>(record.count), all.begin()))
                std::abort();
        }
    }
    return 0;
}
