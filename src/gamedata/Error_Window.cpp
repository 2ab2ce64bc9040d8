// The error report in the game window itself: a page drawn with the built-in
// font over the whole window, with the error dialog's buttons (Abort, Ignore
// when the error may be ignored, Copy and Clear), for when the system's
// message box cannot be shown. It answers as the dialog does.
#include "gamedata/Error_Window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Window_Services.h"
#include "gamedata/Text_Draw.h"
#include "graphics/Batch_Main.h"
#include "graphics/Bitmap32.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Draw_Colour.h"
#include "graphics/Draw_Shapes.h"
#include "graphics/Matrix_Maths.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/Shader_Main.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Signals.h"
#include "platform/os/OS_Time.h"
#include "platform/window/Window_ErrorDialog.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Main.h"

namespace {

// Script-order colours (0xBBGGRR).
constexpr uint32_t kBackground = 0x402010;  // dark blue
constexpr uint32_t kTitleBar = 0x803010;
constexpr uint32_t kInk = 0xFFFFFF;
constexpr uint32_t kButton = 0x604030;
constexpr uint32_t kButtonEdge = 0xC0A080;

constexpr int kCellW = 6, kCellH = 10;  // the built-in font's glyph box
constexpr int kMargin = 8, kTitleH = 20, kButtonW = 64, kButtonH = 20;

// Virtual-key codes.
constexpr int kKeyReturn = 13, kKeyEscape = 27, kKeyPageUp = 33, kKeyPageDown = 34, kKeyUp = 38, kKeyDown = 40;

enum EButton { kAbort, kIgnore, kCopy, kClear, kButtonCount };
const char* const kLabels[kButtonCount] = {"Abort", "Ignore", "Copy", "Clear"};

struct SRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// What the test environment asks of the page: WF_TEST_ERROR_ANSWER=abort or
// ignore (tests only) answers after the page was drawn once; with
// ":file.png" after it, that first page is also written as a PNG file.
struct STestAnswer {
    int answer = -1;
    std::string file;
};
STestAnswer TestAnswer() {
    STestAnswer t;
    const char* v = std::getenv("WF_TEST_ERROR_ANSWER");
    if (v == nullptr || *v == '\0') return t;
    const std::string text = v;
    const size_t colon = text.find(':');
    const std::string word = text.substr(0, colon);
    if (word == "abort")
        t.answer = 1;
    else if (word == "ignore")
        t.answer = 0;
    if (colon != std::string::npos) t.file = text.substr(colon + 1);
    return t;
}

// The text wrapped into lines of at most `columns` characters, as the
// system's box wraps it; a text drawn by the font reads "#" as a line break,
// so each is written "\#".
std::vector<std::string> Layout(const std::string& text, int columns) {
    std::string plain;
    for (const char c : text)
        if (c != '\r') plain += c == '\t' ? ' ' : c;
    std::vector<std::string> lines = ErrorDialog_WrapLines(plain, columns);
    for (std::string& line : lines)
        for (size_t at = line.find('#'); at != std::string::npos; at = line.find('#', at + 2)) line.insert(at, 1, '\\');
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();  // a text's last line break ends a line
    return lines;
}

class CErrorPage {
public:
    CErrorPage(const char* text, bool showIgnore) : m_text(text != nullptr ? text : ""), m_showIgnore(showIgnore) {}

    int Run() {
        const STestAnswer test = TestAnswer();
        const COSModalScope modal;
        Enter();
        int answer = -1;
        bool drawn = false;
        while (answer < 0) {
            // A stop (SIGINT, SIGTERM) closes the page as the escape key
            // does; the stop then ends the game as a closed window ends it.
            if (OS_StopRequested()) {
                answer = m_showIgnore ? 0 : 1;
                break;
            }
            SWindowEvent e;
            while (answer < 0 && Window_PollEvent(&e)) answer = Handle(e);
            if (answer >= 0) break;
            Draw();
            if (!drawn && test.answer >= 0) {
                if (!test.file.empty()) WritePage(test.file);
                answer = test.answer;
                break;
            }
            drawn = true;
            OS_SleepMillis(30);
        }
        Leave();
        return answer;
    }

private:
    std::string m_text;
    bool m_showIgnore;
    bool m_cleared = false;
    int m_first = 0;  // the first line shown
    int m_w = 1, m_h = 1;
    SMatrix m_view, m_projection, m_world;
    STextState m_textState;
    uint32_t m_colour = 0;
    float m_alpha = 1;
    CShader* m_shader = nullptr;

    // The page's answer to a message, or -1 while it stays open.
    int Handle(const SWindowEvent& e) {
        const int escapeAnswer = m_showIgnore ? 0 : 1;
        switch (e.kind) {
            case WINDOW_EVENT_QUIT:
            case WINDOW_EVENT_CLOSE: return 1;  // the player closes the game
            case WINDOW_EVENT_KEY_DOWN:
                if (e.key == kKeyEscape || e.key == kKeyReturn) return escapeAnswer;
                if (e.key == 'A') return 1;
                if (e.key == 'I' && m_showIgnore) return 0;
                if (e.key == 'C') return Press(kCopy);
                if (e.key == kKeyUp || e.key == kKeyPageUp) Scroll(e.key == kKeyUp ? -1 : -Rows());
                if (e.key == kKeyDown || e.key == kKeyPageDown) Scroll(e.key == kKeyDown ? 1 : Rows());
                return -1;
            case WINDOW_EVENT_WHEEL: Scroll(e.value > 0 ? -3 : 3); return -1;
            case WINDOW_EVENT_MOUSE_DOWN: {
                if (e.value != 1) return -1;
                int cw = 0, ch = 0;
                if (GR_GraphicsDevice().window != nullptr) Window_GetClientSize(GR_GraphicsDevice().window, &cw, &ch);
                const int x = cw > 0 ? e.x * m_w / cw : e.x, y = ch > 0 ? e.y * m_h / ch : e.y;
                for (int b = 0; b < kButtonCount; ++b)
                    if (Shown(b) && ButtonRect(b).Holds(x, y)) return Press(b);
                return -1;
            }
            default: return -1;
        }
    }

    int Press(int button) {
        switch (button) {
            case kAbort: return 1;
            case kIgnore: return 0;
            case kCopy:
                if (!m_cleared) Window_SetClipboardText(m_text.c_str());
                return -1;
            default:
                m_cleared = true;
                m_text.assign(1, ' ');
                m_first = 0;
                return -1;
        }
    }

    bool Shown(int button) const { return button != kIgnore || m_showIgnore; }

    SRect ButtonRect(int button) const {
        // Right-aligned along the bottom, in the order of the list.
        int shownAfter = 0;
        for (int b = button + 1; b < kButtonCount; ++b) shownAfter += Shown(b) ? 1 : 0;
        SRect r;
        r.w = kButtonW;
        r.h = kButtonH;
        r.x = m_w - kMargin - (shownAfter + 1) * (kButtonW + kMargin) + kMargin;
        r.y = m_h - kMargin - kButtonH;
        return r;
    }

    int Columns() const { return std::max(1, (m_w - 2 * kMargin) / kCellW); }
    int Rows() const { return std::max(1, (m_h - kTitleH - 3 * kMargin - kButtonH) / kCellH); }

    void Scroll(int by) {
        const int lines = int(Layout(m_text, Columns()).size());
        m_first = std::clamp(m_first + by, 0, std::max(0, lines - Rows()));
    }

    // Takes the device over: the frame under way is ended, no shader and the
    // default states; what the game had is put back when the page closes (a
    // game that goes on after Ignore draws as before).
    void Enter() {
        if (GR_GraphicsDevice().frameNesting != 0) GR_D3D_EndScene();
        GraphicsFlush();
        m_shader = Shader_Wanted();
        Shader_Select(nullptr);
        GR_RenderStates().Save();
        GR_RenderStates().SetDefaults();
        GR_D3D_GetMatrix(eMatrix_View, &m_view);
        GR_D3D_GetMatrix(eMatrix_Projection, &m_projection);
        GR_D3D_GetMatrix(eMatrix_World, &m_world);
        m_textState = g_Text;
        m_colour = GR_GetColour();
        m_alpha = GR_GetAlpha();
    }

    void Leave() {
        GraphicsFlush();
        GR_RenderStates().Restore();
        GR_D3D_SetMatrix(eMatrix_View, m_view);
        GR_D3D_SetMatrix(eMatrix_Projection, m_projection);
        GR_D3D_SetMatrix(eMatrix_World, m_world);
        g_Text = m_textState;
        GR_SetColour(m_colour & 0xFFFFFF);
        GR_SetAlpha(m_alpha);
        Shader_Select(m_shader);
    }

    void Rect(const SRect& r, uint32_t colour) {
        GR_Draw_RectangleColour(float(r.x), float(r.y), float(r.x + r.w - 1), float(r.y + r.h - 1), colour, colour,
                                colour, colour, false);
    }

    void Line(int x, int y, const std::string& text) {
        if (!text.empty()) GR_Text_DrawColour(float(x), float(y), text.c_str(), -1, -1, kInk, kInk, kInk, kInk, 1.0f);
    }

    void Draw() {
        SGraphicsDevice& g = GR_GraphicsDevice();
        m_w = std::max(1, g.screenWidth);
        m_h = std::max(1, g.screenHeight);
        GR_D3D_BeginScene();
        GR_D3D_SetPixelSpace(m_w, m_h);
        g_Text.font = -1;
        g_Text.halign = 0;
        g_Text.valign = 0;
        GR_SetAlpha(1.0f);
        GR_D3D_Clear(kBackground, 1.0f, 0, 7);
        Rect({0, 0, m_w, kTitleH}, kTitleBar);
        Line(kMargin, (kTitleH - kCellH) / 2 + 1, "Code Error");
        const std::vector<std::string> lines = Layout(m_text, Columns());
        const int rows = Rows();
        m_first = std::clamp(m_first, 0, std::max(0, int(lines.size()) - rows));
        for (int i = 0; i < rows && m_first + i < int(lines.size()); ++i)
            Line(kMargin, kTitleH + kMargin + i * kCellH, lines[size_t(m_first + i)]);
        for (int b = 0; b < kButtonCount; ++b) {
            if (!Shown(b)) continue;
            const SRect r = ButtonRect(b);
            Rect(r, kButtonEdge);
            Rect({r.x + 1, r.y + 1, r.w - 2, r.h - 2}, kButton);
            const int labelW = int(std::strlen(kLabels[b])) * kCellW;
            Line(r.x + (r.w - labelW) / 2, r.y + (r.h - kCellH) / 2 + 1, kLabels[b]);
        }
        GR_D3D_EndScene();
        GR_D3D_Present();
    }

    // The back buffer as it was just shown, as a PNG file.
    static void WritePage(const std::string& file) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!GR_D3D_ReadBackBuffer(pixels, &w, &h)) return;
        std::vector<uint8_t> rgba(pixels.size() * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i];
            rgba[i * 4] = uint8_t(p >> 16), rgba[i * 4 + 1] = uint8_t(p >> 8), rgba[i * 4 + 2] = uint8_t(p);
            rgba[i * 4 + 3] = 255;
        }
        write_png_file(file.c_str(), rgba.data(), w, h);
    }
};

class CErrorReportWindow : public IErrorReportWindow {
public:
    bool CanShow() override {
        if (GR_GraphicsDevice().device == nullptr || GR_GraphicsDevice().window == nullptr) return false;
        // Nobody sees an off-screen window: only a test that answers it is shown one.
        return OS_HasDisplay() || TestAnswer().answer >= 0;
    }
    int Show(const char* text, bool showIgnore) override { return CanShow() ? CErrorPage(text, showIgnore).Run() : -1; }
};
CErrorReportWindow s_errorReportWindow;

}  // namespace

void ErrorWindow_Install() { g_ErrorReportWindow.Install(&s_errorReportWindow); }
