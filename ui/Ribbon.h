#pragma once
// The ribbon: one category "Tarnwick" with three panels of large buttons. Each button carries
// its command id as object name and reports it when pressed.

#include <QToolButton>
#include <QWidget>
#include <functional>
#include <vector>

namespace tarnwick::ui {

struct RibbonCommand {
    const char* panel;
    const char* caption;
    int id;
    int image;
    const char* tooltip;
};

// The seven commands in ribbon order.
const std::vector<RibbonCommand>& RibbonCommands();

class Ribbon : public QWidget {
    Q_OBJECT
  public:
    explicit Ribbon(QWidget* parent = nullptr);
    QToolButton* Button(int id) const;

  signals:
    void CommandTriggered(int id);

  private:
    std::vector<QToolButton*> buttons_;
};

}  // namespace tarnwick::ui
