/*
 * Expands a compressed file into a new file. ReadCompressedFile loads the source,
 * ExpandCompressedData checks the header and sizes a zeroed buffer, and DecompressLz fills that
 * from the LZ stream. Running out of input is thrown from LzReader::Byte and becomes a status in
 * DecompressLz, so no decoding step tests for the end itself. The target is written only after
 * decoding has succeeded, so a bad source leaves it as it was.
 */
#include "common/foundation/compressed_file.h"

#include "platform/atomic_file.h"

namespace {

// Signals that the stream ended before the decoder had what it needed.
struct InputTooShort {};

class LzReader {
public:
    explicit LzReader(std::span<const uint8_t> stream) : stream_(stream) {}

    // Callers ask for at most 5 bits, so one 16-bit refill is enough. The word is taken from the
    // same position as Byte's data, so the order of Bits and Byte calls is part of the format.
    unsigned Bits(int count)
    {
        if (held_ < count) {
            // Separate statements fix the order of the two reads, which a single expression would
            // leave open.
            const unsigned low = Byte();
            const unsigned high = Byte();
            buffer_ |= (low | high << 8) << held_;
            held_ += 16;
        }
        const unsigned value = buffer_ & ((1u << count) - 1);
        buffer_ >>= count;
        held_ -= count;
        return value;
    }

    unsigned Byte()
    {
        if (at_ >= stream_.size()) throw InputTooShort{};
        return stream_[at_++];
    }

private:
    std::span<const uint8_t> stream_;
    size_t at_ = 0;
    uint32_t buffer_ = 0;  // at most 4 + 16 bits are held
    int held_ = 0;
};

}  // namespace

LzStatus DecompressLz(std::span<const uint8_t> stream, std::span<uint8_t> output)
{
    LzReader in(stream);
    const size_t size = output.size();
    size_t pos = 0;
    // Copies one byte at a time, so a match may repeat the bytes it makes.
    auto copy = [&](size_t distance, size_t length) {
        // Without this test pos - distance would wrap below zero. The loop cuts off a match that
        // runs past the end of the output.
        if (distance > pos) return false;
        for (size_t i = 0; i < length && pos < size; ++i, ++pos) output[pos] = output[pos - distance];
        return true;
    };
    try {
        while (pos < size) {
            if (in.Bits(1) == 1) {
                output[pos++] = static_cast<uint8_t>(in.Byte());
                continue;
            }
            const bool shortMatch = in.Bits(1) == 0;
            // With one output byte left a two-byte match cannot fit, so the same prefix is then
            // read as a long match.
            if (shortMatch && size - pos >= 2) {
                size_t distance;
                if (in.Bits(1) == 1) {
                    const unsigned high = in.Bits(3);
                    // Three bits and a byte give distances 256 to 2303: high 7 and byte 255 make 8
                    // * 256 + 255.
                    distance = (high + 1) * 256 + in.Byte();
                } else {
                    distance = in.Byte();
                    if (distance == 0) return LzStatus::EndCode;
                }
                if (!copy(distance, 2)) return LzStatus::BadDistance;
                continue;
            }
            const bool far = in.Bits(1) == 1;
            size_t length = in.Bits(2) + 3;
            // Two bits give lengths 3 to 5; the value 3 makes 6 and adds two more bits, for 6 to
            // 9.
            if (length == 6) length += in.Bits(2);
            size_t distance;
            if (far) {
                const unsigned high = in.Bits(length < 6 ? 4 : 5);
                distance = high * 256 + in.Byte() + 256;
            } else {
                distance = in.Byte();
            }
            // Length 9 is extended by a byte, up to 264. That byte follows the distance in the
            // stream, so it must be read after it.
            if (length == 9) length = in.Byte() + 9;
            if (!copy(distance, length)) return LzStatus::BadDistance;
        }
    } catch (const InputTooShort&) {
        return LzStatus::InputTooShort;
    }
    return LzStatus::Complete;
}

bool ExpandCompressedData(std::span<const uint8_t> file, std::vector<uint8_t>& out)
{
    if (file.size() < 8) return false;
    const uint32_t size = static_cast<uint32_t>(file[4]) << 24 | static_cast<uint32_t>(file[5]) << 16 |
                          static_cast<uint32_t>(file[6]) << 8 | file[7];
    // Checked before the allocation, because the size comes straight from the file.
    if (size > kMaxExpandedSize) return false;
    std::vector<uint8_t> expanded(size, 0);
    const LzStatus status = DecompressLz(file.subspan(8), expanded);
    // After an end code the rest of the buffer keeps its zeros, and the result still has the full
    // declared size.
    if (status != LzStatus::Complete && status != LzStatus::EndCode) return false;
    out = std::move(expanded);
    return true;
}

int ReadCompressedFile(const std::string& sourcePath, const std::string& targetPath)
{
    const auto source = platform::ReadWholeFile(sourcePath);
    if (!source || source->empty()) return kReadCompressedFileFailed;
    const std::span<const uint8_t> file(reinterpret_cast<const uint8_t*>(source->data()), source->size());
    std::vector<uint8_t> expanded;
    if (!ExpandCompressedData(file, expanded)) return kReadCompressedFileFailed;
    const std::string_view bytes(reinterpret_cast<const char*>(expanded.data()), expanded.size());
    return platform::WriteFileAtomically(targetPath, bytes) ? 0 : kReadCompressedFileFailed;
}
