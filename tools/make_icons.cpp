// Draws Fourfall's icon with the program's own graphics: the T piece as the
// preview shows it, in block style 17, the style every game starts with. The
// piece is cut out of the screen into a 64-pixel square, black becomes
// transparent, and each size is resampled from that square by area: 128 and
// 256 are exact enlargements, the smaller sizes averages.
//
// Usage: make_icons DIR NAME SIZE... writes DIR/<SIZE>x<SIZE>/apps/NAME.png;
// make_icons --maskable DIR NAME SIZE... writes them opaque, for a launcher
// that cuts its own shape out of them (see Maskable);
// make_icons --window-icon FILE SIZE writes the pixels of that size as
// 0xAARRGGBB numbers, row by row, for the window to include as its icon.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/drawing.h"
#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "state/shared_state.h"

namespace {

// Side in screen pixels of the square the piece is centred in; a wider or taller piece ends the
// program.
constexpr int kSource = 64;

// Holds two kinds of value. In the source square the colours run 0 to 255 and a is 0 or 255; in
// Resample's running sum the colours are multiplied by the opaque area they cover, and a is that
// area in source pixels.
struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;  // colour premultiplied by alpha
};

// The piece on the screen, centred in a kSource square.
std::vector<Rgba> DrawSource() {
    std::string error;
    if (!StartHeadless(HeadlessOptions{}, error) || RegisterBGIdriver(EgaVgaDriver) < 0) {
        std::fprintf(stderr, "make_icons: no graphics: %s\n", error.c_str());
        std::exit(1);
    }
    int16_t driver = 0;
    int16_t mode = 0;
    DetectGraph(driver, mode);
    InitGraph(driver, mode, MakeCounted(""));
    // The style is shared state, not an argument of DrawPieceAt, so it is set before the piece is
    // drawn.
    BlockStyle = 17;
    DrawPieceAt(4, 1, 10, 33);

    // The box starts inside out, so the first pixel that is not 0 sets all four sides.
    int left = ScreenWidth, top = ScreenHeight, right = -1, bottom = -1;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            if (GetPixel(static_cast<int16_t>(x), static_cast<int16_t>(y)) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    const int width = right - left + 1;
    const int height = bottom - top + 1;
    // On a blank screen right stays -1 and the width comes out negative, which the size tests
    // would let through; hence the separate test.
    if (right < 0 || width > kSource || height > kSource) {
        std::fprintf(stderr, "make_icons: the piece does not fit %d pixels\n", kSource);
        std::exit(1);
    }
    uint32_t palette[16];
    ScreenPalette(palette);
    std::vector<Rgba> source(kSource * kSource);
    // An odd remainder goes to the right and bottom: a piece 47 wide gets (64 - 47) / 2 = 8
    // columns on its left and 9 on its right.
    const int x0 = left - (kSource - width) / 2;
    const int y0 = top - (kSource - height) / 2;
    for (int y = 0; y < kSource; ++y) {
        for (int x = 0; x < kSource; ++x) {
            const uint8_t c = GetPixel(static_cast<int16_t>(x0 + x), static_cast<int16_t>(y0 + y));
            // Skipped pixels keep the zeros the vector was filled with, alpha included. The test
            // is on the colour index, not on the palette's RGB value.
            if (c == 0) continue;
            const uint32_t rgb = palette[c];
            source[y * kSource + x] = {double(rgb >> 16 & 255), double(rgb >> 8 & 255),
                                       double(rgb & 255), 255};
        }
    }
    return source;
}

// Area resampling: each target pixel is the mean of the source area it covers.
std::vector<uint8_t> Resample(const std::vector<Rgba>& source, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    // Source pixels per target pixel. Size 128 gives 0.5, so target 3 covers 1.5 to 2, inside
    // source pixel 1. Size 48 gives 1.333, so target 1 covers 1.333 to 2.667 and takes 0.667 each
    // of source pixels 1 and 2.
    const double step = double(kSource) / size;
    for (int ty = 0; ty < size; ++ty) {
        for (int tx = 0; tx < size; ++tx) {
            Rgba sum;
            double area = 0;
            // The bound kSource keeps the index inside the source even if rounding puts the last
            // target edge slightly past 64.
            for (int sy = int(ty * step); sy < kSource && sy < (ty + 1) * step; ++sy) {
                const double h =
                    std::min<double>(sy + 1, (ty + 1) * step) - std::max<double>(sy, ty * step);
                for (int sx = int(tx * step); sx < kSource && sx < (tx + 1) * step; ++sx) {
                    const double w =
                        std::min<double>(sx + 1, (tx + 1) * step) - std::max<double>(sx, tx * step);
                    const Rgba& p = source[sy * kSource + sx];
                    // Weighting the colour by alpha keeps transparent pixels from darkening the
                    // edges: they add to area, but nothing to the sums.
                    const double a = w * h * p.a / 255;
                    sum.r += p.r * a;
                    sum.g += p.g * a;
                    sum.b += p.b * a;
                    sum.a += a;
                    area += w * h;
                }
            }
            uint8_t* px = &out[(static_cast<size_t>(ty) * size + tx) * 4];
            // Colour is divided by the opaque area, alpha by the whole area. A target pixel half
            // covered by white becomes 255, 255, 255 with alpha 128. With no opaque area the
            // division is skipped and the pixel stays zero.
            if (sum.a > 0) {
                px[0] = static_cast<uint8_t>(sum.r / sum.a + 0.5);
                px[1] = static_cast<uint8_t>(sum.g / sum.a + 0.5);
                px[2] = static_cast<uint8_t>(sum.b / sum.a + 0.5);
            }
            px[3] = static_cast<uint8_t>(255 * sum.a / area + 0.5);
        }
    }
    return out;
}

// An icon a launcher may cut into any shape: opaque, on black, the piece
// within the circle of 40 % of the size about the centre, which every such
// shape keeps. Enlarged by a whole multiple where one fits, so it stays sharp.
std::vector<uint8_t> Maskable(const std::vector<Rgba>& source, int size) {
    double reach = 0;  // the piece's farthest corner from the square's centre
    for (int y = 0; y < kSource; ++y) {
        for (int x = 0; x < kSource; ++x) {
            if (source[y * kSource + x].a == 0) continue;
            const double dx =
                std::max(std::abs(x - kSource / 2.0), std::abs(x + 1 - kSource / 2.0));
            const double dy =
                std::max(std::abs(y - kSource / 2.0), std::abs(y + 1 - kSource / 2.0));
            reach = std::max(reach, std::hypot(dx, dy));
        }
    }
    double scale = 0.4 * size / reach;
    if (scale >= 1) scale = std::floor(scale);
    const int inner = std::max(1, static_cast<int>(kSource * scale));
    const std::vector<uint8_t> piece = Resample(source, inner);
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
    const int at = (size - inner) / 2;
    for (int y = 0; y < inner; ++y) {
        for (int x = 0; x < inner; ++x) {
            const uint8_t* p = &piece[(static_cast<size_t>(y) * inner + x) * 4];
            uint8_t* q = &out[(static_cast<size_t>(y + at) * size + x + at) * 4];
            for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(p[c] * p[3] / 255.0 + 0.5);
        }
    }
    return out;
}

// Expects size * size pixels of four bytes, colour not premultiplied, as Resample returns them.
// The row stride 0 tells libpng that the rows are packed without gaps. The directory must already
// exist.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int size) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(size);
    image.height = static_cast<png_uint_32>(size);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

bool WriteInclude(const std::string& path, const std::vector<uint8_t>& rgba) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "// The window's icon, written by make_icons.\n");
    for (size_t i = 0; i < rgba.size(); i += 4) {
        // The casts come before the shifts because a uint8_t is promoted to a signed int, which a
        // shift by 24 could overflow. Bytes 255, 128, 0, 255 become 0xFFFF8000.
        const uint32_t argb = uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 |
                              uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
        // i counts bytes, four to a pixel, so the remainder 28 marks the eighth number and ends
        // the line there.
        std::fprintf(f, "0x%08X,%s", static_cast<unsigned>(argb), i % 32 == 28 ? "\n" : " ");
    }
    // Closing flushes what is still buffered, so its result decides whether the file counts as
    // written.
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool include = argc == 4 && std::string(argv[1]) == "--window-icon";
    const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
    if (maskable) {
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: make_icons [--maskable] DIR NAME SIZE... | make_icons --window-icon "
                     "FILE SIZE\n");
        return 64;
    }
    const std::vector<Rgba> source = DrawSource();
    if (include) {
        const int size = std::atoi(argv[3]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: no size %s\n", argv[3]);
            return 64;
        }
        if (!WriteInclude(argv[2], Resample(source, size))) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: no size %s\n", argv[i]);
            return 64;
        }
        const std::string side = std::to_string(size);
        const std::filesystem::path dir =
            std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string path = (dir / (std::string(argv[2]) + ".png")).string();
        const std::vector<uint8_t> pixels =
            maskable ? Maskable(source, size) : Resample(source, size);
        if (ec || !WritePng(path, pixels, size)) {
            std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
