#pragma once
// The launcher's dialog: asks whether the installed Outlook is 32-bit or 64-bit and, on OK,
// starts the matching converter build named in prog.inf. Every control carries its dialog id as
// its objectName ("1000", "1001", "1004", "1", "2").

#include <QDialog>
#include <QString>

class QPushButton;
class QRadioButton;

namespace tarnwick::launcher {

class CCarrowDlg : public QDialog {
    Q_OBJECT

  public:
    // `launcherFolder` is where prog.inf and the help page are looked for.
    explicit CCarrowDlg(QString launcherFolder, QWidget* parent = nullptr);

  private:
    void BuildControls();
    void SetUpHelpLink();
    void OnOk();
    void OnHelpLink();
    // Reads prog.inf and starts the chosen build; anything that stops it goes to stderr only,
    // as the dialog closes in every case.
    void StartChosenBuild();

    QString launcherFolder_;
    QRadioButton* choice32_ = nullptr;
    QRadioButton* choice64_ = nullptr;
    QPushButton* helpLink_ = nullptr;
};

}  // namespace tarnwick::launcher
