// enginepick: asks which Outlook is installed and starts the matching converter build named in
// prog.inf beside this program. No command line of its own is read.

#include <QApplication>
#include <QIcon>

#include "launcher/CCarrowDlg.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/enginepick/enginepick.png")));
    // The folder of the running executable (symbolic links resolved), not the working folder:
    // prog.inf is looked for beside the real program.
    tarnwick::launcher::CCarrowDlg dialog(QCoreApplication::applicationDirPath());
    dialog.exec();
    return 0;
}
