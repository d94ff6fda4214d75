#pragma once
// TLcdController: a character LCD panel with its HD44780U controllers as a component of a
// description. Linked to a display (its Display property) it becomes the display's dot source
// and sizes the display to the panel's dots; unlinked, the display shows its own lines again. A
// display that still has the look of a new one takes a panel's (kPanelTheme) while linked.
//
//   {"name": "Lcd", "class": "TLcdController", "properties": {"Display": "D", "Panel": "16x2",
//     "Lines": ["Hello", "world"], "CustomChars": ["..... .#.#. ##### ##### .###. ..#.. ....."],
//     "Trace": "hello.trace"}}
//
// The properties give the panel's state at time 0, as if its firmware had set it up: display
// on, the contents and custom characters written, cursor and blink as given. A trace then plays
// on the board's clock: its events run when the clock reaches their times (a tick of the
// controller's own 10 ms timer, or AdvanceTo), and the cursor blinks on the same clock.
//
// Trace names are files beside the description: a relative path without "..", resolved against
// the description's folder (the board's source), or against the working folder when there is
// no board. ".vcd" files are read with PinMap; other files as traces. PlayTraceFile takes any
// path the user gives, for hosts that take one on their command line. Nothing is ever run.
//
// Register the class before loading descriptions that use it: RegisterDeviceClasses().

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Devices/CharacterLcdSource.h"
#include "Devices/DeviceComponent.h"
#include "Devices/Hd44780Bus.h"
#include "Devices/Trace.h"
#include "Dotlume/Dotlume.h"
#include "Dotlume/Properties.h"
#include "Platform/Files.h"

namespace dotlume::devices {

class TLcdController : public TComponent {
public:
    static constexpr int kUnlitPercent = 40;
    // The theme a display in the look of a new one takes when linked, and gives back unlinked.
    static constexpr std::string_view kPanelTheme = "lcd-green";

    explicit TLcdController(TComponent* owner, TComponentRole role = TComponentRole::Live);
    ~TLcdController() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Published properties.
    TDotlume* Display() const { return display_; }
    void SetDisplay(TDotlume* display);
    // A preset name of CharacterPanels(); an unknown one raises EConvertError.
    std::string_view Panel() const { return panel_->Name; }
    void SetPanel(std::string_view name);
    TCharacterRom Rom() const { return source_->Rom(); }
    void SetRom(TCharacterRom rom);
    // Rows of UTF-8 text, each character written as the ROM's code for it (RomCode); '?' for
    // one the ROM lacks (A00 writes a degree sign as its raised circle, 0xDF); "[c0]".."[c7]"
    // writes a custom character.
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines);
    // Up to eight glyphs, character 0 first, each its rows top down separated by spaces, five
    // '#' (lit) or '.' a row, up to 8 rows. A bad glyph raises EConvertError.
    const std::vector<std::string>& CustomChars() const { return customChars_; }
    void SetCustomChars(std::vector<std::string> glyphs);
    bool Cursor() const { return cursor_; }
    void SetCursor(bool on);
    bool Blink() const { return blink_; }
    void SetBlink(bool on);
    // Off: the display's lit and unlit colours show at kUnlitPercent of their brightness, as a
    // panel without its backlight reads by the light around it.
    bool Backlight() const { return backlight_; }
    void SetBacklight(bool on);
    const std::string& Trace() const { return trace_; }
    // Reads the trace at once; ETraceError or EVcdError for a bad one, which leaves all as it was.
    void SetTrace(const std::string& name);
    // The VCD pin map: "RS=top.rs,E=top.en,D=top.data" (pins RS, RW, E, E2, D or D0..D7), or
    // "SDA=...,SCL=..." for a PCF8574 backpack on I2C.
    const std::string& PinMap() const { return pinMap_; }
    void SetPinMap(const std::string& map);
    // The backpack's port bits, TPcf8574Map::Text's form.
    std::string Backpack() const { return backpackMap_.Text(); }
    void SetBackpack(std::string_view map);

    // Plays a trace or VCD file of the user's own choosing; errors as SetTrace.
    void PlayTraceFile(const std::string& path);
    void PlayEvents(std::vector<TTraceEvent> events);
    // The file being played, as opened; empty for none.
    const std::string& TraceFile() const { return traceFile_; }
    // The times of the trace's events, in order: when the panel may change.
    std::vector<TNanoseconds> EventTimes() const;

    // Plays the events due by time and shows the cursor as it is then; time never goes back.
    void AdvanceTo(TNanoseconds time);
    TNanoseconds Time() const { return source_->Time(); }

    // Sizes the linked display to the panel's dots at its own dot size, spacing and border, as
    // linking does; for hosts that change those after.
    void FitDisplay();

    TCharacterLcd& Lcd() { return *lcd_; }
    TCharacterLcdSource& Source() { return *source_; }
    // The rows the panel shows (TCharacterLcdSource::Text).
    std::vector<std::string> Text() const { return source_->Text(); }

private:
    struct TPlayback;
    void Rebuild();
    void Program();
    void LinkSource();
    void ApplyBacklight();
    void Tick();
    std::string Resolve(const std::string& name) const;
    std::vector<TTraceEvent> ReadEvents(const std::string& path, TFileKinds kinds) const;

    TComponentRole role_;
    TDotlume* display_ = nullptr;
    const TCharacterPanel* panel_;
    std::vector<std::string> lines_;
    std::vector<std::string> customChars_;
    bool cursor_ = false;
    bool blink_ = false;
    bool backlight_ = true;
    bool backpackLight_ = true;
    std::string trace_;
    std::string traceFile_;
    std::string pinMap_;
    TPcf8574Map backpackMap_;
    std::vector<TTraceEvent> events_;
    std::unique_ptr<TCharacterLcd> lcd_;
    std::unique_ptr<TCharacterLcdSource> source_;
    std::unique_ptr<TPlayback> playback_;
    TTimer* timer_ = nullptr; // owned as a component
    std::uint64_t shownChanges_ = 0;
    bool gaveLook_ = false; // the display had the classic look and took kPanelTheme
};

const TClassInfo& LcdControllerClass();
// Registers the device classes (TLcdController, TGraphicPanelController) once; later calls do
// nothing.
void RegisterDeviceClasses();

} // namespace dotlume::devices
