// Writing and reading 8-bit palette PNG files of palette-index pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The PNG file of width x height indices (0 to 15) with the standard palette.
std::vector<uint8_t> EncodeIndexedPng(const uint8_t* pixels, int width, int height);

// The same for picture after picture: its buffers and its compressor are
// kept from one to the next, so a picture costs no fresh memory.
class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // The file's bytes, valid until the next call.
    const std::vector<uint8_t>& Encode(const uint8_t* pixels, int width, int height);

private:
    struct z_stream_s* stream_;
    std::vector<uint8_t> raw_;  // the rows, each after its filter byte
    std::vector<uint8_t> out_;
};

// Writes width x height indices (0 to 15) with the standard palette.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height);

// Reads a file written by WriteIndexedPng back into indices.
bool ReadIndexedPng(const std::string& path, std::vector<uint8_t>& pixels, int& width, int& height);

// Writes width x height pixels of 8-bit red, green, blue, row after row.
bool WriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);
