#pragma once

#include "display/colors.h"
#include "timing/settings.h"

#include <QColor>
#include <QComboBox>

#include <array>

// A colour list: swatches without names, the 16 standard Windows colours and
// last one user-defined colour (initially black).
class TColorBox : public QComboBox {
    Q_OBJECT

  public:
    static constexpr int kUserIndex = 16;
    static const std::array<TColor, 16>& StandardColors();

    explicit TColorBox(QWidget* parent = nullptr);

    // Selects the fixed entry of color if there is one, else makes color the
    // user-defined colour and selects that entry.
    void SetSelected(TColor color);
    // Colour of the selected entry (black when nothing is selected).
    TColor Selected() const;
    TColor UserColor() const;
    bool UserEntrySelected() const { return currentIndex() == kUserIndex; }

  private:
    void SetEntryColor(int index, TColor color);
};
