#pragma once
#include <QObject>

namespace app {

// Tells whether the user has pressed a key or a mouse button anywhere in the program since a moment,
// so that a window which would open by itself (the start-up tips) stays away from a clerk who has
// already started work instead of taking his keystrokes.
class InputWatch : public QObject {
    Q_OBJECT
  public:
    explicit InputWatch(QObject* parent = nullptr);

    void restart() { touched_ = false; }
    bool touchedSinceRestart() const { return touched_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool touched_ = false;
};

}  // namespace app
