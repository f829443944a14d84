// Helpers for the graphics library tests: a front end that records what the display shows,
// and small packets sent through the library the way the game sends its own.
#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/console.h"
#include "gs/gs.h"
#include "host/display.h"
#include "host/frontend.h"
#include "ps2gs.h"

namespace apitest {

// Keeps every frame the display presents.
class RecordingFrontend final : public console::host::Frontend {
  public:
    explicit RecordingFrontend(std::shared_ptr<std::vector<console::host::Frame>> frames)
        : frames_(std::move(frames)) {}
    bool wantsPictures() const override { return true; }
    void present(const console::host::Frame& frame) override { frames_->push_back(frame); }
    void pollInput(console::devices::PadInput&) override {}
    bool closeRequested() const override { return false; }

  private:
    std::shared_ptr<std::vector<console::host::Frame>> frames_;
};

// Installs a recording front end on the console's display for the life of the object.
class RecordedDisplay {
  public:
    RecordedDisplay() : frames(std::make_shared<std::vector<console::host::Frame>>()) {
        console::host::theDisplay().useFrontend(std::make_unique<RecordingFrontend>(frames));
    }
    ~RecordedDisplay() {
        console::host::theDisplay().useFrontend(
            std::make_unique<console::host::HeadlessFrontend>());
    }
    std::shared_ptr<std::vector<console::host::Frame>> frames;
};

// A flat sprite over pixels [x0, x1) x [y0, y1) of a w x h drawing environment centred on
// (2048, 2048), sent as an A+D packet with ps2_gs_put_drawenv. Its depth 1 passes the
// "greater" test against a cleared depth buffer.
struct alignas(16) SpritePacket {
    ps2_giftag tag;
    uint64_t data[8];
};

inline int drawSprite(int w, int h, int x0, int y0, int x1, int y1, uint32_t rgba) {
    SpritePacket p{};
    p.tag.NLOOP = 4;
    p.tag.EOP = 1;
    p.tag.NREG = 1;
    p.tag.REGS0 = PS2_GIFTAG_REGS_AD;
    const uint64_t ofx = (2048 - w / 2) * 16;
    const uint64_t ofy = (2048 - h / 2) * 16;
    p.data[0] = PS2_GS_PRIM_SPRITE;
    p.data[1] = PS2_GS_PRIM;
    p.data[2] = rgba | uint64_t{std::bit_cast<uint32_t>(1.0f)} << 32;
    p.data[3] = PS2_GS_RGBAQ;
    p.data[4] = (ofx + x0 * 16) | (ofy + y0 * 16) << 16 | uint64_t{1} << 32;
    p.data[5] = PS2_GS_XYZ2;
    p.data[6] = (ofx + x1 * 16) | (ofy + y1 * 16) << 16 | uint64_t{1} << 32;
    p.data[7] = PS2_GS_XYZ2;
    return ps2_gs_put_drawenv(&p.tag);
}

// What the video output shows now, as the GS reads it.
inline console::gs::Picture shownPicture() {
    auto& gs = console::gs::theGs();
    return gs.readPicture(gs.display());
}

inline uint32_t opaque(uint32_t rgb) {
    return rgb | 0xFF000000u;
}

}  // namespace apitest
