// A group box drawn the way the installation's users know it: the caption sits on the top
// border, and the frame starts at the caption's middle, leaving the whole box below for the
// content at its designed positions.
#pragma once

#include <QGroupBox>

namespace lmv::gui {

class CaptionGroupBox : public QGroupBox {
    Q_OBJECT
public:
    CaptionGroupBox(const QString& caption, QWidget* parent);

    // The row of the frame's top line, relative to the box.
    int FrameTop() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lmv::gui
