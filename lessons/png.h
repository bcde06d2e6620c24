// Writing and reading 8-bit palette PNG files of palette-index pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/palette.h"

// The PNG file of width x height indices (0 to 15) with the palette's 16
// colours (the standard one unless told), packed at zlib's level (1 to 9).
// A big-endian 32-bit number, and one PNG chunk (length, type, data, CRC),
// appended to out: what every PNG this program writes is made of.
void Put32(std::vector<uint8_t>& out, uint32_t v);
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data);

std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height,
                                      const PaletteColor* palette = kPalette, int level = 1);

// The same with index 16 as well, which stands for no colour at all: a
// pixel that leaves what is under it as it was (the tRNS chunk).
std::vector<uint8_t> EncodeIndexedPngWithClear(const uint8_t* pixels, int width, int height,
                                               const PaletteColor* palette, int level);

// The same for picture after picture: its buffers and its compressor are
// kept from one to the next, so a picture costs no fresh memory.
class PngEncoder {
public:
    explicit PngEncoder(int level = 1);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The file's bytes, valid until the next call; clear adds index 16, no
    // colour at all.
    const std::vector<uint8_t>& Encode(const uint8_t* pixels, int width, int height,
                                       const PaletteColor* palette = kPalette, bool clear = false);

private:
    struct z_stream_s* stream_;
    std::vector<uint8_t> raw_;  // the rows, each after its filter byte
    std::vector<uint8_t> out_;
};

// Writes width x height indices (0 to 15) with the standard palette.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height);

// Reads a file written by EncodeIndexedPng back into indices; palette,
// when given, gets r, g, b per entry.
bool ReadIndexedPng(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height,
                    std::vector<uint8_t>* palette = nullptr);

// Writes width x height pixels of 8-bit red, green, blue, row after row.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);
