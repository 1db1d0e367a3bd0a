#pragma once

class QCoreApplication;

namespace app {

// The program speaks Chinese, Qt's own dialogs included: Qt's translations (qtbase_zh_CN, from the
// system's Qt translations folder) are installed on the application, and the default locale is
// zh_CN, so that calendars name months and days in Chinese. False when the translation file is
// missing (the dialogs then stay English; nothing else changes).
bool installChinese(QCoreApplication& application);

}  // namespace app
