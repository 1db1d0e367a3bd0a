#include "app/Application.h"
#include "app/Language.h"
#include "app/Style.h"
#include "ui/BusyFeedback.h"

int main(int argc, char** argv) {
    app::ProgramApplication application(argc, argv);  // an action that throws is told, not fatal
    application.setApplicationName(QStringLiteral("Tarvel送货单打印管理软件 V1.9 专业版"));
    app::applyApplicationStyle(application);
    app::installChinese(application);
    // Other copies sharing the file: a wait cursor and a status line while waiting, a question after long.
    ui::BusyFeedback busyFeedback;
    app::Application program;
    if (!program.start()) return 0;
    return application.exec();
}
