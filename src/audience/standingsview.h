#pragma once

#include "audience/fitline.h"
#include "audience/showlogic.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace audience {

// Where each text of a standings page goes. The columns of place, number,
// result and gap are as wide as their widest text on the page, so numbers
// and times are never cut; the name takes the rest. When a page is too wide
// its letters shrink (to three quarters at most), and only then are names,
// class headings and reasons shortened with an ellipsis.
struct StandingsCell {
    QRect rect;
    QString text;  // as shown
    Qt::Alignment align = Qt::AlignLeft;
    bool shortened = false;  // a name or reason that lost its end
};

struct StandingsRow {
    bool heading = false;
    bool quiet = false;  // not classified
    std::vector<StandingsCell> cells;
};

struct StandingsLayout {
    int pixelSize = 0;
    int lineHeight = 0;
    std::vector<StandingsRow> rows;
};

// The page laid out in width pixels for letters of pixelSize; a line is
// always pixelSize * 5 / 4 high, whatever size the letters end up with, so
// the lines on a page do not depend on the names.
StandingsLayout LayOutStandings(const StandingsPage& page, int width, int pixelSize,
                                const FontOfSize& font);
int StandingsLineHeight(int pixelSize);

// The standings of one page, painted as a table: place, number, name,
// result and gap to the class leader; class headings in the time colour.
class StandingsView final : public QWidget {
    Q_OBJECT
  public:
    explicit StandingsView(QWidget* parent = nullptr);
    void SetPage(const StandingsPage& page);
    const StandingsPage& Page() const { return page_; }
    void SetLook(int pixelSize, const QColor& heading, const QColor& text);
    // Lines that fit the current height.
    int LinesThatFit() const;
    // The page as it is painted now.
    StandingsLayout Layout() const;

    QSize minimumSizeHint() const override { return {0, 0}; }

    // The height changed, so another number of lines fits.
    std::function<void(StandingsView&)> OnLinesChanged;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    StandingsPage page_;
    int pixelSize_ = 24;
    QColor heading_ = Qt::cyan;
    QColor text_ = Qt::white;
};

}  // namespace audience
