/*
 * Looks up each pixel of the current screen in the 16-colour palette, gathers the colours as RGB
 * bytes and has libpng write them row by row.
 */
#include "platform/headless/screen_png.h"

#include <png.h>

#include <cstdio>
#include <vector>

#include "platform/graphics.h"

bool WriteScreenPng(const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(f);
        return false;
    }
    uint32_t palette[16];
    ScreenPalette(palette);
    std::vector<uint8_t> rgb(ScreenWidth * ScreenHeight * 3);
    const uint8_t* pixels = ScreenPixels();
    for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
        // The mask keeps the index inside the palette. Colours are 0xRRGGBB: 0xAA5500 becomes the
        // bytes AA, 55, 00.
        uint32_t c = palette[pixels[i] & 15];
        rgb[3 * i] = static_cast<uint8_t>(c >> 16);
        rgb[3 * i + 1] = static_cast<uint8_t>(c >> 8);
        rgb[3 * i + 2] = static_cast<uint8_t>(c);
    }
    // On an error libpng jumps back here. rgb is created before this point, so the return still
    // frees it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < ScreenHeight; ++y) png_write_row(png, rgb.data() + y * ScreenWidth * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a full disk may show up only here.
    return std::fclose(f) == 0;
}
