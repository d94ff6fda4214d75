// The playground's side in WebAssembly: one description loaded on a board of its own, its
// display ticking on the board's clock that the page moves on, and its frame as RGBA bytes.
// Everything crosses to JavaScript as text: descriptions and property values as JSON, errors
// as messages. No exception crosses; a call that fails says why and changes nothing.

#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Dotlume/Board.h"
#include "Dotlume/Description.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Properties.h"
#include "Dotlume/PropertyRows.h"
#include "Dotlume/ShownText.h"
#include "Dotlume/Themes.h"
#include "Devices/CharacterPanels.h"
#include "Devices/GraphicPanels.h"
#include "Devices/LcdController.h"
#include "web/DeviceBoards.h"
#include "web/WebBoard.h"

namespace dotlume::web {

namespace {

std::string Quoted(const std::string& text) { return TJson(text).dump(); }

// A name ensureAnimator may give: an identifier short enough for a number after it.
constexpr std::size_t kMaxAnimatorName = 240;

// How far one advance may move the clock: ten seconds of the page's time, ten thousand ticks
// of a display of 1 ms, some 60 ms of work. The page catches up a second at most.
constexpr double kMaxAdvanceMs = 10000;

} // namespace

class Playground {
public:
    // The board the page opens with until a description is loaded.
    Playground()
    {
        devices::RegisterDeviceClasses();
        Load(R"({"components": [{"name": "Dotlume1", "class": "TDotlume", "properties": {}}]})"); }

    Playground(const Playground&) = delete;
    Playground& operator=(const Playground&) = delete;

    // Replaces everything with the description's components, on a fresh clock at 0. Returns
    // "" or the loader's error, leaving the components that were there.
    std::string Load(const std::string& text)
    {
        TDotlume* display = nullptr;
        std::unique_ptr<TBoard> board;
        try {
            board = LoadChosenBoard(text, display);
        } catch (const std::exception& e) {
            return e.what();
        }
        device_.reset();
        display_ = nullptr;
        board_ = std::move(board);
        display_ = display;
        errors_ = TJson::array();
        Hook();
        if (devices::TLcdController* lcd = FeedingController(*board_, *display_))
            device_ = std::make_unique<TLcdBoard>(*lcd);
        const TServicesScope scope(board_->SharedServices());
        display_->Paint();
        return {};
    }

    // {"text": the description of every component in the order loaded} or {"error": why}.
    std::string Save() const
    {
        const TServicesScope scope(board_->SharedServices());
        try {
            const std::vector<TComponent*> loaded = board_->Components();
            const std::vector<const TComponent*> list(loaded.begin(), loaded.end());
            return TJson{{"text", SaveDescription(list)}}.dump();
        } catch (const std::exception& e) {
            return TJson{{"error", e.what()}}.dump();
        }
    }

    // {"name": the animator linked to the display} or {"error": why}. One named name (with a
    // number after it when taken) is made and linked when there is none, so that a script typed
    // for a board without one runs; name is an identifier of at most 240 characters, so that
    // the description saves.
    std::string EnsureAnimator(const std::string& name)
    {
        const TServicesScope scope(board_->SharedServices());
        if (const TVEDIridozav* a = display_->VEDIridozav())
            return TJson{{"name", a->Name()}}.dump();
        if (name.size() > kMaxAnimatorName || !IsIdentifier(name))
            return TJson{{"error", "an animator's name is 1 to " + std::to_string(kMaxAnimatorName) +
                                       " ASCII letters, digits and _, not starting with a digit, not " +
                                       TJson(name).dump(-1, ' ', false, TJson::error_handler_t::replace)}}
                .dump(-1, ' ', false, TJson::error_handler_t::replace);
        std::string unique = name;
        for (int n = 2; board_->Find(unique); ++n)
            unique = name + std::to_string(n);
        auto* a = static_cast<TVEDIridozav*>(AnimatorClass().Create(&board_->Root()));
        a->SetName(unique);
        display_->SetVEDIridozav(a);
        return TJson{{"name", unique}}.dump();
    }

    // [{"name", "class"}] in the order loaded.
    std::string Components() const
    {
        TJson list = TJson::array();
        for (const TComponent* c : board_->Components())
            if (const TClassInfo* cls = ClassOf(*c))
                list.push_back({{"name", c->Name()}, {"class", std::string(cls->Name)}});
        return list.dump();
    }
    std::string DisplayName() const { return display_->Name(); }
    // "" when none is linked.
    std::string AnimatorName() const
    {
        const TVEDIridozav* a = display_->VEDIridozav();
        return a ? a->Name() : std::string();
    }

    // The property table of a class, for building its controls.
    std::string ClassInfo(const std::string& className) const
    {
        const TClassInfo* cls = FindClass(className);
        return cls ? PropertyRows(*cls).dump() : "null";
    }

    // The value of a property of the component named, as JSON; {"error": ...} when none.
    std::string Get(const std::string& component, const std::string& property) const
    {
        const TServicesScope scope(board_->SharedServices());
        try {
            const TComponent* c = board_->Find(component);
            const TClassInfo* cls = c ? ClassOf(*c) : nullptr;
            const TPropertyInfo* p = cls ? FindProperty(*cls, property) : nullptr;
            if (!p)
                return TJson{{"error", "no property " + property + " of " + component}}.dump();
            return GetProperty(*c, *p).dump();
        } catch (const std::exception& e) {
            return TJson{{"error", e.what()}}.dump();
        }
    }

    // Sets a property of the component named from its JSON value text, then paints the display.
    // Returns "" or the error; on error the component stays as it was.
    std::string Set(const std::string& component, const std::string& property, const std::string& json)
    {
        const TServicesScope scope(board_->SharedServices());
        TComponent* c = board_->Find(component);
        if (!c)
            return "no component named " + Quoted(component);
        try {
            SetDescribedProperty(*c, property, json);
        } catch (const std::exception& e) {
            return e.what();
        }
        display_->Paint();
        return {};
    }

    // Moves the page's clock on by ms, at most 10,000 a call (now() says how far it got);
    // returns the display's ticks that fell due and ran (1 when only dots on their way were drawn
    // again), and 1 more when the device changed the panel. NaN and less than 0 move nothing.
    int Advance(double ms) { return AdvanceDrawn(*board_, *display_, ms, kMaxAdvanceMs) + AdvanceDevice(); }

    // One tick of the display's own timer, started if it was off; false when it cannot tick
    // (an AnimationDelay of 0).
    bool Step()
    {
        const bool ticked = StepChosen(*board_, *display_);
        AdvanceDevice();
        return ticked;
    }

    double Now() const { return static_cast<double>(board_->Now()); }

    // Script errors since the last call: [{"display", "animator", "line", "text"}].
    std::string TakeErrors()
    {
        const std::string list = errors_.dump();
        errors_ = TJson::array();
        return list;
    }

    // The text the display shows, one line a line, as a screen reader hears it.
    std::string Text() const { return ShownText(*display_); }

    int Width() const { return display_->Surface().Width(); }
    int Height() const { return display_->Surface().Height(); }

    // The surface as RGBA bytes for an ImageData, valid until the next call into the module.
    emscripten::val Frame() { return RgbaFrame(display_->Surface(), rgba_); }
    // The part of the frame to put again since the last call: [left, top, width, height].
    emscripten::val Damage() { return TakeDamage(*display_, damaged_); }


    // --- Device boards: a character LCD of the description, or an OLED the page feeds --------

    // "lcd", "oled" (SSD1306), "sh1106", "ssd1327", "matrix" or "" for a board without a device.
    std::string DeviceKind() const
    {
        const auto* graphic = dynamic_cast<const TGraphicBoard*>(device_.get());
        if (!graphic)
            return device_ ? "lcd" : "";
        switch (graphic->Controller()) {
        case devices::TGraphicController::Sh1106: return "sh1106";
        case devices::TGraphicController::Ssd1327: return "ssd1327";
        case devices::TGraphicController::Max7219: return "matrix";
        default: return "oled";
        }
    }

    // A fresh board of one display shown as the graphic panel named (an SSD1306, SH1106 or
    // SSD1327 OLED or a MAX7219 matrix); "" or why not, leaving the board that was there.
    std::string LoadGraphic(const std::string& panelName)
    {
        const devices::TGraphicPanel* panel = devices::FindGraphicPanel(panelName);
        if (!panel)
            return "no graphic panel named " + Quoted(panelName);
        const std::string name = panel->Controller() == devices::TGraphicController::Max7219 ? "Matrix" : "Oled";
        if (std::string error = Load(R"({"components": [{"name": ")" + name + R"(", "class": "TDotlume", "properties": {}}]})");
            !error.empty())
            return error;
        const TServicesScope scope(board_->SharedServices());
        return Guarded([&] {
            device_ = std::make_unique<TGraphicBoard>(*display_, *panel, NowNs());
            return std::string();
        });
    }

    // Trace text played into the board's device from now on; "" or the trace's error.
    std::string PlayTrace(const std::string& text, const std::string& source)
    {
        if (!device_)
            return "this board has no device to play a trace into: choose a character LCD, an OLED or an LED matrix board";
        const TServicesScope scope(board_->SharedServices());
        return Guarded([&] { return device_->PlayTrace(text, source, NowNs()); });
    }

    std::string Draw(const std::string& program)
    {
        TGraphicBoard* oled = Graphic();
        if (!oled)
            return "drawing needs an OLED or LED matrix board";
        const TServicesScope scope(board_->SharedServices());
        return Guarded([&] { return oled->Draw(program, NowNs()); });
    }

    std::string ImportImage(const emscripten::val& rgba, int width, int height, const std::string& dither,
                            int threshold, const std::string& litFrom)
    {
        TGraphicBoard* oled = Graphic();
        if (!oled)
            return "an image is imported on an OLED or LED matrix board";
        const TServicesScope scope(board_->SharedServices());
        return Guarded([&] {
            return oled->Import(emscripten::convertJSArrayToNumberVector<std::uint8_t>(rgba), width, height, dither,
                                threshold, litFrom, NowNs());
        });
    }

    std::string Framebuffer(const emscripten::val& bytes, int width, int height, const std::string& layout, int stride)
    {
        TGraphicBoard* oled = Graphic();
        if (!oled)
            return "a framebuffer is shown on an OLED or LED matrix board";
        const TServicesScope scope(board_->SharedServices());
        return Guarded([&] {
            return oled->ShowFramebuffer(emscripten::convertJSArrayToNumberVector<std::uint8_t>(bytes), width, height,
                                         layout, stride);
        });
    }

    // {"columns", "rows", "dots": one 0 or 1 a dot} of the OLED's drawn picture, with "levels",
    // 0 to 15 a dot, on a grey panel; null without one.
    std::string Picture() const
    {
        const TGraphicBoard* oled = dynamic_cast<const TGraphicBoard*>(device_.get());
        if (!oled)
            return "null";
        TJson picture{{"columns", oled->Columns()}, {"rows", oled->Rows()}, {"dots", oled->Picture()}};
        if (oled->Grey())
            picture["levels"] = oled->Levels();
        return picture.dump();
    }

    // What the character panel shows, one row a line; "" for other boards.
    std::string DeviceText() const { return device_ ? device_->Text() : std::string(); }

    // The device's warnings since the last call, as a JSON list of messages.
    std::string TakeWarnings() { return device_ ? TJson(device_->TakeWarnings()).dump() : "[]"; }

private:
    // What a device call raised beyond the errors it answers, as its message: none crosses.
    template <typename Call>
    static std::string Guarded(Call call)
    {
        try {
            return call();
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    std::uint64_t NowNs() const { return board_->Now() * 1'000'000u; }
    TGraphicBoard* Graphic() { return dynamic_cast<TGraphicBoard*>(device_.get()); }

    // The device plays what fell due; 1 when it changed what the panel shows, for the page to draw.
    int AdvanceDevice()
    {
        if (!device_)
            return 0;
        const TServicesScope scope(board_->SharedServices());
        if (!device_->Advance(NowNs()))
            return 0;
        display_->Paint();
        return 1;
    }

    void Hook()
    {
        board_->SetOnTickError([this](const TTickError& e) {
            if (errors_.size() >= 100)
                return;
            // Only the display ticks, so it is the one place of its errors; line -1: no animator.
            const TScriptPlace place = e.Places.empty() ? TScriptPlace{display_->Name(), {}, -1, false} : e.Places[0];
            errors_.push_back({{"display", place.Display}, {"animator", place.Animator}, {"line", place.Line},
                               {"text", e.Message}});
        });
    }

    std::unique_ptr<TBoard> board_;
    TDotlume* display_ = nullptr;
    std::unique_ptr<TDeviceBoard> device_; // after the board: it goes first
    TJson errors_ = TJson::array(); // script errors of ticks, named as dotlume-render names them
    std::vector<std::uint32_t> rgba_;
    const TDotlume* damaged_ = nullptr; // the display Damage last answered for
};

std::string ThemeList()
{
    TJson list = TJson::array();
    for (const TTheme& t : Themes())
        list.push_back({{"name", std::string(t.Name)}, {"summary", std::string(t.Summary)}});
    return list.dump();
}

// [{"name", "columns", "rows", "cells": per row, per column {"controller", "address"}}] of the
// character panel presets: where a sketch's setCursor goes.
std::string CharacterPanelList()
{
    TJson list = TJson::array();
    for (const devices::TCharacterPanel& p : devices::CharacterPanels()) {
        TJson cells = TJson::array();
        for (int row = 0; row < p.Rows; ++row) {
            TJson line = TJson::array();
            for (int column = 0; column < p.Columns; ++column) {
                const devices::TPanelCell cell = p.Cell(row, column);
                line.push_back({{"controller", cell.Controller}, {"address", cell.Address}});
            }
            cells.push_back(std::move(line));
        }
        list.push_back({{"name", std::string(p.Name)}, {"columns", p.Columns}, {"rows", p.Rows}, {"cells", cells}});
    }
    return list.dump();
}

// [{"name", "summary", "controller"}] of the graphic panels.
std::string GraphicPanelList()
{
    TJson list = TJson::array();
    for (const devices::TGraphicPanel& p : devices::GraphicPanels())
        list.push_back({{"name", std::string(p.Name)}, {"summary", std::string(p.Summary)},
                        {"controller", std::string(devices::ControllerName(p.Controller()))}});
    return list.dump();
}

EMSCRIPTEN_BINDINGS(dotlume)
{
    emscripten::class_<Playground>("Playground")
        .constructor<>()
        .function("load", &Playground::Load)
        .function("save", &Playground::Save)
        .function("components", &Playground::Components)
        .function("displayName", &Playground::DisplayName)
        .function("animatorName", &Playground::AnimatorName)
        .function("ensureAnimator", &Playground::EnsureAnimator)
        .function("classInfo", &Playground::ClassInfo)
        .function("get", &Playground::Get)
        .function("set", &Playground::Set)
        .function("advance", &Playground::Advance)
        .function("step", &Playground::Step)
        .function("now", &Playground::Now)
        .function("takeErrors", &Playground::TakeErrors)
        .function("text", &Playground::Text)
        .function("width", &Playground::Width)
        .function("height", &Playground::Height)
        .function("frame", &Playground::Frame)
        .function("damage", &Playground::Damage)
        .function("deviceKind", &Playground::DeviceKind)
        .function("loadGraphic", &Playground::LoadGraphic)
        .function("playTrace", &Playground::PlayTrace)
        .function("draw", &Playground::Draw)
        .function("importImage", &Playground::ImportImage)
        .function("framebuffer", &Playground::Framebuffer)
        .function("picture", &Playground::Picture)
        .function("deviceText", &Playground::DeviceText)
        .function("takeWarnings", &Playground::TakeWarnings);
    emscripten::function("themes", &ThemeList);
    emscripten::function("characterPanels", &CharacterPanelList);
    emscripten::function("graphicPanels", &GraphicPanelList);
}

} // namespace dotlume::web
