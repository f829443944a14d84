// The input recording: the events the game reads, as pad script steps in a file.
#include "devices/pad_recording.h"

#include "devices/pad_script.h"

namespace console::devices {
namespace {

// Joystick event type bits. The init bit marks the state events a descriptor gets when it opens,
// so it is masked off before the type is compared.
constexpr uint8_t kEventButton = 0x01;
constexpr uint8_t kEventAxis = 0x02;
constexpr uint8_t kEventInit = 0x80;

// Names for buttons 0..9. They are the names the script parser accepts, so a recorded line reads
// back as the same button.
const char* const kButtonNames[10] = {"triangle", "cross", "square", "circle", "l1",
                                      "r1",       "l2",    "r2",     "select", "start"};

}  // namespace

void PadRecorder::onVblank() {
    // Events read before the first blank carry step 0, and those read after it carry step 1.
    ++clock_;
    // Flushes at most once per blank, and only when a line was written, so idle blanks cost no
    // write.
    if (written_)
        std::fflush(out_);
    written_ = false;
}

void PadRecorder::onEvent(int pad, const js_event& event) {
    if (pad < 0 || pad > 1)
        return;
    const uint8_t type = event.type & ~kEventInit;
    // Only buttons 0..31 fit the mask and the shift. A press of a button already held, such as an
    // init event repeating the known state, leaves now equal to the old mask and writes nothing.
    if (type == kEventButton && event.number < 32) {
        const uint32_t bit = 1u << event.number;
        const uint32_t now = event.value != 0 ? (buttons_[pad] | bit) : (buttons_[pad] & ~bit);
        if (now == buttons_[pad])
            return;
        buttons_[pad] = now;
    } else if (type == kEventAxis && event.number < 2) {
        // Only axes 0 and 1 are kept, and only a value that differs from the last one seen is
        // written.
        if (axes_[pad][event.number] == event.value)
            return;
        axes_[pad][event.number] = event.value;
    } else {
        return;  // nothing a script can give
    }
    const std::string line = stepLine(clock_, pad, event) + "\n";
    std::fputs(line.c_str(), out_);
    written_ = true;
}

std::string PadRecorder::stepLine(uint64_t vblank, int pad, const js_event& event) {
    // Pad 0 is written without a pad word, since a script line with none acts on pad 0.
    std::string line = std::to_string(vblank) + (pad == 1 ? " pad1 " : " ");
    if ((event.type & ~kEventInit) == kEventAxis) {
        return line + "axis " + std::to_string(event.number) + " " + std::to_string(event.value);
    }
    line += event.value != 0 ? "press " : "release ";
    // Buttons 10..31 have no name and are written as numbers, which the parser also accepts.
    return line + (event.number < 10 ? std::string(kButtonNames[event.number])
                                     : std::to_string(event.number));
}

std::unique_ptr<PadRecording> PadRecording::start(const std::string& path,
                                                  VblankListeners& vblanks) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "blockbreak: cannot write pad recording %s\n", path.c_str());
        return nullptr;
    }
    // The header starts with '#', so playing the file back skips it as a comment.
    std::fputs("# pad recording: vertical blank, pad, change\n", out);
    auto recording = std::make_unique<PadRecording>(out);
    // The recorder lives in the heap object the unique_ptr owns, so the captured address stays the
    // same after the pointer is returned.
    vblanks.add([recorder = &recording->recorder_](uint64_t) { recorder->onVblank(); });
    return recording;
}

PadRecording::~PadRecording() {
    std::fclose(out_);
}

}  // namespace console::devices
