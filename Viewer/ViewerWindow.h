#pragma once
// The viewer's window: the scene in a scroll area, the controls above it, the load error below.

#include <QMainWindow>

class QAction;
class QComboBox;
class QLabel;
class QToolBar;
class QSpinBox;

namespace dotlume::view {

class SceneView;
class ViewerSession;

class ViewerWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit ViewerWindow(ViewerSession& session, QWidget* parent = nullptr);

    SceneView& View() { return *view_; }
    void SetZoom(int zoom);
    // A size that shows the whole scene, within the screen.
    void FitToScene();
    // Chooses the entries that stand for the session's theme, dot style and speed.
    void SyncControls();

private:
    void BuildControls();
    void AddTimeControls(QToolBar& bar);
    void AddZoomControls(QToolBar& bar);
    void AddLookControls(QToolBar& bar);
    void AddExportBar();
    void DescriptionLoaded();
    void ErrorChanged();
    void UpdateStatus();
    void PlayToggled(bool play);
    void ScriptStopped(const QString& text);
    void ShowHint();
    void OpenFile();
    void ExportPng();
    void ExportGif();
    void ExportAnimation();
    int ExportTarget() const;

    ViewerSession& session_;
    SceneView* view_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* scriptError_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* scroll_ = nullptr;
    bool stoppedByError_ = false;
    QLabel* status_ = nullptr;
    QLabel* message_ = nullptr;
    QAction* play_ = nullptr;
    QComboBox* speed_ = nullptr;
    QSpinBox* zoom_ = nullptr;
    QComboBox* theme_ = nullptr;
    QComboBox* dotStyle_ = nullptr;
    QComboBox* target_ = nullptr;
    int gifTicks_ = 50;
    double animationSeconds_ = 5;
};

} // namespace dotlume::view
