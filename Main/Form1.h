#pragma once
// The demo window: the display Dotlume1, four groups of controls and six animators.

#include <cstdint>
#include <memory>

#include <QWidget>

#include "Dotlume/Dotlume.h"
#include "QtHost/QDotlumeWidget.h"

namespace Ui {
class TForm1;
}

namespace dotlume {

class TComboCompletion;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    TDotlume& Dotlume1() { return dotlume1_->display(); }
    QDotlumeWidget& Dotlume1Widget() { return *dotlume1_; }
    // The window's components (the display and the animators) by name; nullptr if none.
    TComponent* FindComponent(const std::string& name) const { return components_->FindComponent(name); }
    // How many control events reached a handler.
    std::uint64_t HandlerRuns() const { return handlerRuns_; }

    // Look, LinesGB and BitmapGB.
    void DotSizeCBChange(QObject* Sender);
    void PixShapeCBChange(QObject* Sender);
    void ColorCBChange(QObject* Sender);
    void IntensityTBChange(QObject* Sender);
    void DisplayModeCBChange(QObject* Sender);
    void ThemeCBChange(QObject* Sender);
    void DotStyleCBChange(QObject* Sender);
    void ResponseCBChange(QObject* Sender);
    void FontNameCBChange(QObject* Sender);
    void FontSizeCBChange(QObject* Sender);
    void BlinkChckBClick(QObject* Sender);
    void BoldChckBClick(QObject* Sender);
    void InverseChckBClick(QObject* Sender);
    void ItalicChckBClick(QObject* Sender);
    void UnderlineChckBClick(QObject* Sender);
    void StrikeChckBClick(QObject* Sender);
    void LinesModeCBChange(QObject* Sender);
    void LinesXTBChange(QObject* Sender);
    void LinesYTBChange(QObject* Sender);
    void BitmapModeCBChange(QObject* Sender);
    void BitmapXTBChange(QObject* Sender);
    void BitmapYTBChange(QObject* Sender);
    void NTrspRBClick(QObject* Sender);
    void TrspRBClick(QObject* Sender);

    // Animation.
    void GoSpBClick(QObject* Sender);
    void IncSpBClick(QObject* Sender);
    void DecSpBClick(QObject* Sender);
    void CyclingClick(QObject* Sender);
    void WavingClick(QObject* Sender);
    void FlashingClick(QObject* Sender);
    void GravityClick(QObject* Sender);
    void SpeedButton26Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void SpeedButton6Click(QObject* Sender);
    void SpeedButton7Click(QObject* Sender);
    void SpeedButton8Click(QObject* Sender);
    void SpeedButton9Click(QObject* Sender);
    void SpeedButton10Click(QObject* Sender);
    void SpeedButton11Click(QObject* Sender);
    void SpeedButton12Click(QObject* Sender);
    void SpeedButton13Click(QObject* Sender);
    void SpeedButton14Click(QObject* Sender);
    void SpeedButton15Click(QObject* Sender);
    void SpeedButton16Click(QObject* Sender);
    void SpeedButton17Click(QObject* Sender);
    void SpeedButton18Click(QObject* Sender);
    void SpeedButton19Click(QObject* Sender);
    void SpeedButton21Click(QObject* Sender);
    void SpeedButton23Click(QObject* Sender);
    void SpeedButton24Click(QObject* Sender);
    void SpeedButton25Click(QObject* Sender);

private:
    using THandler = void (TForm1::*)(QObject*);

    void SetUpLook();
    void LoadComponents();
    void BindHandlers();
    // Runs a handler the way every control event reaches one: through the application's guard.
    void Dispatch(THandler handler, QObject* sender);
    void ToggleEffect(bool checked, TSpecialEffect effect);
    void WriteScrollLine(const char* line);
    void Link(TVEDIridozav* animator);

    // Owns the display and the animators. Being a member it goes before the child widgets, and
    // the display's widget copes with that.
    std::unique_ptr<TComponent> components_;
    std::unique_ptr<Ui::TForm1> ui_;
    QDotlumeWidget* dotlume1_ = nullptr;
    TVEDIridozav* CycleVEDIridozav = nullptr;
    TVEDIridozav* WaveVEDIridozav = nullptr;
    TVEDIridozav* FlashVEDIridozav = nullptr;
    TVEDIridozav* GravityVEDIridozav = nullptr;
    TVEDIridozav* ScrollVEDIridozav = nullptr;
    TVEDIridozav* VEDIridozav1 = nullptr;
    std::uint64_t handlerRuns_ = 0;
};

} // namespace dotlume
