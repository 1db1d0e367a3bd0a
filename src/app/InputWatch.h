#pragma once
#include <QObject>

namespace app {

// Counts the ticks of a timer since the user last pressed a key or a mouse button anywhere in the
// program, so that a window which opens by itself (the start-up tips) waits for a pause in the typing
// instead of taking the keystrokes of a clerk who has already started work.
class InputPause : public QObject {
    Q_OBJECT
  public:
    explicit InputPause(QObject* parent = nullptr);

    void tick() { ++ticksSinceInput_; }
    // No key or mouse button was pressed during the last `ticks` ticks.
    bool lasted(int ticks) const { return ticksSinceInput_ >= ticks; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    int ticksSinceInput_ = 0;
};

}  // namespace app
