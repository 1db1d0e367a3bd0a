#pragma once
#include <QApplication>
#include <memory>

namespace app {

class TForm1;

// The program: makes the windows in their fixed order and runs the start-up. main() only starts it.
//
// While it lives, every line edit of the program ends typed text at a zero character: a zero that the
// user pastes or an input method commits is dropped with everything after it, the way the database's
// LIKE and its comparison of keys would read the text. So what an edit shows is what is searched and
// stored, and two goods codes never look different while the database takes them as one.
class Application {
  public:
    Application();
    ~Application();

    // Login and start-up; false when the login was left (the program then ends without its main loop).
    bool start();
    TForm1& mainWindow() const { return *form_; }

  private:
    std::unique_ptr<QObject> typedTextGuard_;
    std::unique_ptr<TForm1> form_;
};

// The rule above on its own: every line edit polished (first shown) while the returned object lives
// ends typed text at a zero character. Application holds one.
std::unique_ptr<QObject> endTypedTextAtZero();

// The program's QApplication. An exception of any type thrown out of an event handler (a button, an
// accelerator, a menu item, a timer) ends that action only: notify() catches it at the action's edge,
// tells the user through the dialog layer ("操作没有完成：…") and the program goes on.
class ProgramApplication : public QApplication {
  public:
    ProgramApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Tells the user about the exception being handled; call it inside a catch block.
    static void tellCurrentException();
};

}  // namespace app
