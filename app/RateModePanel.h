#pragma once
// The small panel that the mode button of "预置选项" opens: how the rates are chosen, the three
// modes with their values. 比特率 converts with the six drop-downs as always; 目标大小 takes a
// size (quick choices 8 to 100 MB, or one typed in); 固定画质 takes a level from 0 to 51. The
// panel only shows and reads its controls; the window applies what it chooses.

#include "RateSettings.h"

#include <QFrame>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QWidget;

class RateModePanel : public QFrame {
    Q_OBJECT
public:
    explicit RateModePanel(QWidget* parent);

    // Shows `current` below `anchor`, as a pop-up that closes when the user clicks elsewhere.
    // `video`: the format has a picture (固定画质 means nothing without one).
    void popUp(const conversion::RateSettings& current, bool video, QWidget* anchor);
    // Puts `current` into the controls without showing the panel.
    void setSettings(const conversion::RateSettings& current, bool video);
    // What the controls say; nothing while the size typed in is not a size.
    std::optional<conversion::RateSettings> settings() const;

    // The controls, for tests.
    QRadioButton* modeButton(conversion::RateMode mode) const;
    QComboBox* sizeBox() const { return size_; }
    QSpinBox* qualityBox() const { return quality_; }
    QPushButton* okButton() const { return ok_; }

    // The typed size in the list's megabytes of 1,048,576 bytes ("12.5", "12.5 MB", "25MB"),
    // as bytes; nothing for anything else.
    static std::optional<int64_t> megabytesOf(const QString& text);

signals:
    void chosen(const conversion::RateSettings& settings);

private:
    void follow();
    void accept();

    QButtonGroup* modes_;
    QRadioButton* bitrate_;
    QRadioButton* targetSize_;
    QRadioButton* fixedQuality_;
    QComboBox* size_;
    QSpinBox* quality_;
    QSlider* qualitySlider_;
    QLabel* presets_;
    QLabel* hint_;
    QPushButton* ok_;
    conversion::RateSettings kept_; // the values of the modes not shown as chosen
    bool video_ = true;             // the format has a picture
};
