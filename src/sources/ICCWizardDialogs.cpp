/*
 * Builds the dialogs that lead a user through connecting ICC game files to the program, and checks
 * what is typed or chosen in them. Each constructor lays out its controls and connects the accept
 * button, either straight to accept or to an OKButtonClick that refuses bad input and leaves the
 * dialog open. The two target dialogs hold a full path in fFileName, which SetFileName stores and
 * shows as folder and file name; the file pickers start from it and write back through the same
 * method. The caller fills in the request texts and file names, then reads the result from the
 * dialog.
 */
#include "ICCWizardDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>

#include "DialogControls.h"
#include "SourcesFilePicker.h"
#include "Utils.h"
#include "WatchPGNList.h"

namespace fs = std::filesystem;

namespace {

void Caption(QDialog* d, const char* name)
{
    // The title is the same for all the dialogs here, so the object name is what tells them apart.
    d->setObjectName(name);
    d->setWindowTitle("ICC Wizard");
}

QLabel* Text(const QString& text, QWidget* parent, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    // Labels kept in a dialog's field are given a name; fixed sentences that nobody changes later
    // go without one.
    if (name)
        l->setObjectName(name);
    return l;
}

// OK and Cancel at the foot of a dialog; OK accepts unless a handler is given.
void AddOKCancel(QDialog* d, QVBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel, const char* okText = "OK",
                 const char* cancelText = "Cancel", const char* okName = "OKButton",
                 const char* cancelName = "CancelButton")
{
    auto* row = new QHBoxLayout;
    // ok and cancel are references to the dialog's own fields, which hold no button until this
    // call. A constructor can therefore connect its accept button only afterwards, and it has to
    // do so itself, since just Cancel is connected below.
    ok = dialog_controls::NamedButton(okName, okText, d);
    ok->setDefault(true);
    cancel = dialog_controls::NamedButton(cancelName, cancelText, d);
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
}

void ShowFile(const std::string& name, QLabel* folder, QLabel* file)
{
    // The folder and the bare name go to separate labels: for "/games/icc.pgn" the file label
    // shows "icc.pgn". An empty name leaves the file label empty.
    folder->setText(QString::fromStdString(FolderOf(name)));
    file->setText(QString::fromStdString(fs::path(name).filename().string()));
}

} // namespace

TCheckICCLogFilesDuringStartupDialog::TCheckICCLogFilesDuringStartupDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "CheckICCLogFilesDuringStartupDialog");
    auto* layout = new QVBoxLayout(this);
    MessageLabel = Text("It looks like ICC for Macintosh is recording your games to PGN files.", this, "MessageLabel");
    layout->addWidget(MessageLabel);
    layout->addWidget(Text("Would you like some help connecting these files to Orvanta?", this));
    CheckBoxDontShowMessageAgain = new QCheckBox("Don't show this message again", this);
    CheckBoxDontShowMessageAgain->setObjectName("CheckBoxDontShowMessageAgain");
    layout->addWidget(CheckBoxDontShowMessageAgain);
    // Later takes the place of Cancel and so rejects the dialog; Yes is connected to accept below.
    AddOKCancel(this, layout, YesButton, LaterButton, "Yes", "Later", "YesButton", "LaterButton");
    connect(YesButton, &QPushButton::clicked, this, &QDialog::accept);
}

bool TCheckICCLogFilesDuringStartupDialog::WantsThisMessageAgain() const
{
    // The box asks the opposite question, so the answer is turned round: an unticked box gives
    // true. It can be read after Yes and after Later alike, as neither changes the box.
    return !CheckBoxDontShowMessageAgain->isChecked();
}

TPreICCWizardDialog::TPreICCWizardDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "PreICCWizardDialog");
    auto* layout = new QVBoxLayout(this);
    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setReadOnly(true);
    Memo->setMinimumSize(460, 230);
    // Each entry becomes a paragraph of its own, so the line breaks follow this list, and an entry
    // of one blank shows as an empty line.
    for (const char* line : {"This is the ICC Setup Wizard.", " ",
                             "If you have ICC for Macintosh installed click the OK button", "to start the ICC Wizard.",
                             " ", "The Wizard will look for PGN files of your ICC games in the",
                             "default folder called: Chess Database", " ",
                             "If it finds PGN files there, it will walk you through adding them",
                             "to the \"Watch PGN\" function. It will also suggest adding them to",
                             "the list of files in the Games menu."})
        Memo->appendPlainText(line);
    layout->addWidget(Memo);
    AddOKCancel(this, layout, OKButton, CancelButton);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

TICCWizardAskFileDialog::TICCWizardAskFileDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "ICCWizardAskFileDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("Do you want to \"Watch\" this PGN file?", this));
    // Starts empty; the caller writes the name of the file in question into this public label
    // before showing the dialog.
    PGNFileNameLabel = Text("", this, "PGNFileNameLabel");
    layout->addWidget(PGNFileNameLabel);
    layout->addWidget(Text("Watching a PGN file makes it easy and automatic to import the moves from the games into "
                           "your White and Black repertoire ebooks (and marking the new moves as novelties using color "
                           "codes) and then move the games themselves into more permanent game collections. ",
                           this));
    // Skip stands in for Cancel, so the dialog's result tells the two answers apart: Accepted
    // means watch, Rejected means skip. Escape gives Rejected too and so counts as skipping.
    AddOKCancel(this, layout, WatchButton, SkipButton, "Watch this file", "Skip this file", "WatchButton",
                "SkipButton");
    connect(WatchButton, &QPushButton::clicked, this, &QDialog::accept);
}

TICCWizardAskForICCHandleDialog::TICCWizardAskForICCHandleDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "ICCWizardAskForICCHandleDialog");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text("What is your ICC handle?", this));
    ICCHandleEdit = new QLineEdit(this);
    ICCHandleEdit->setObjectName("ICCHandleEdit");
    layout->addWidget(ICCHandleEdit);
    layout->addWidget(Text("Note: Your ICC handle must be typed precisely as it is used on ICC. Otherwise the ICC "
                           "Wizard will fail to pick out your games. ",
                           this));
    layout->addWidget(Text("For example, DatabaseMan and DATABASEMAN are not the same handle.", this));
    AddOKCancel(this, layout, OKButton, CancelButton);
    // OK does not accept by itself: OKButtonClick calls accept only when the handle passes its
    // checks.
    connect(OKButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKButtonClick(); }); });
}

void TICCWizardAskForICCHandleDialog::showEvent(QShowEvent* event)
{
    // The focus is set at each showing and not once in the constructor, because a dialog that is
    // kept and shown again would otherwise come up with the focus where it was left.
    QDialog::showEvent(event);
    FormActivate();
}

void TICCWizardAskForICCHandleDialog::FormActivate() { ICCHandleEdit->setFocus(); }

void TICCWizardAskForICCHandleDialog::OKButtonClick()
{
    // The first check that fails gives its message and the dialog stays open with the text as
    // typed. "ab" is too short and "abc" passes, while "a" followed by a blank is refused for the
    // blank before its length is looked at. The text is not trimmed, so a blank at either end is
    // refused too, and the letter case is left alone because it matters to the handle.
    const QString handle = ICCHandleEdit->text();
    if (handle.isEmpty())
        ShowModalMessage("The ICC handle cannot be left blank.");
    else if (handle.contains(' '))
        ShowModalMessage("The ICC handle cannot contain blanks.");
    else if (handle.size() < 3)
        ShowModalMessage("The ICC handle must be an actual handle.");
    else
        accept();
}

TICCWizardAskForTargetPGNFileDialog::TICCWizardAskForTargetPGNFileDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "ICCWizardAskForTargetPGNFileDialog");
    auto* layout = new QVBoxLayout(this);
    // Empty until SetRequestText gives the question for the file at hand.
    RequestLabel = Text("", this, "RequestLabel");
    layout->addWidget(RequestLabel);
    layout->addWidget(Text("After the moves from the games have been imported into your repertoire ebooks, the games "
                           "must be moved to another PGN file. The watched file is reset (emptied) so that you don't "
                           "import the games more than once. ",
                           this));
    ButtonChooseFile = dialog_controls::NamedButton("ButtonChooseFile", "Choose PGN File...", this);
    layout->addWidget(ButtonChooseFile);
    auto* form = new QFormLayout;
    PGNFolderLabel = Text("", this, "PGNFolderLabel");
    PGNFileNameLabel = Text("", this, "PGNFileNameLabel");
    form->addRow("Folder:", PGNFolderLabel);
    form->addRow("", PGNFileNameLabel);
    layout->addLayout(form);
    AddOKCancel(this, layout, OKButton, CancelButton);
    // Choosing a file only updates the dialog; nothing is accepted until OK has checked the name.
    connect(ButtonChooseFile, &QPushButton::clicked, this, [this] { RunGuarded([this] { ButtonChooseFileClick(); }); });
    connect(OKButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKButtonClick(); }); });
}

void TICCWizardAskForTargetPGNFileDialog::SetFileName(const std::string& name)
{
    // The path and the two labels are changed together here. Setting fFileName elsewhere would let
    // the dialog show one file and return another.
    fFileName = name;
    ShowFile(name, PGNFolderLabel, PGNFileNameLabel);
}

void TICCWizardAskForTargetPGNFileDialog::SetRequestText(const std::string& text)
{
    RequestLabel->setText(QString::fromStdString(text));
}

void TICCWizardAskForTargetPGNFileDialog::ButtonChooseFileClick()
{
    TEbookFilePickerRequest request;
    request.Save = true;
    request.Title = "Choose PGN File";
    // The picker opens at the current choice, so a name given beforehand through SetFileName
    // serves as the suggestion.
    request.InitialDir = FolderOf(fFileName);
    request.FileName = fs::path(fFileName).filename().string();
    request.Filter = "PGN Files|*.PGN";
    request.DefaultExt = "PGN";
    // The picker's empty answer is taken as no choice. A name without an extension gets one below:
    // "games" becomes "games.PGN", while "games.txt" stays as it is.
    std::string chosen = RunSourcesFilePicker("PGNSaveAsDialog", request);
    // The game files list and its search take PGN files by their extension.
    if (!chosen.empty() && !fs::path(chosen).has_extension())
        chosen += ".PGN";
    // With no choice made, the earlier name and its labels stay.
    if (!chosen.empty())
        SetFileName(chosen);
}

void TICCWizardAskForTargetPGNFileDialog::OKButtonClick()
{
    // An empty name is turned away first, so the second check and its message deal only with a
    // name that was really given. Either message leaves the dialog open for another choice.
    if (fFileName.empty())
        ShowModalMessage("You must choose a file to move the games to.");
    else if (!FitsInAWatchedRow(fFileName))
        ShowModalMessage(WatchedNameTooLongMessage(fFileName));
    else
        accept();
}

TICCWizardAskForTargetEbookDialog::TICCWizardAskForTargetEbookDialog(QWidget* parent) : QDialog(parent)
{
    Caption(this, "ICCWizardAskForTargetEbookDialog");
    auto* layout = new QVBoxLayout(this);
    // This label and Text1 start empty; SetRequestText and SetExplanation fill them, so one dialog
    // can ask for different ebooks in turn.
    RequestLabel = Text("", this, "RequestLabel");
    Text1 = Text("", this, "Text1");
    layout->addWidget(RequestLabel);
    layout->addWidget(Text1);
    auto* row = new QHBoxLayout;
    ButtonChooseExistingEbook = dialog_controls::NamedButton("ButtonChooseExistingEbook", "Choose Exising Ebook...", this);
    ButtonCreateNewEbook = dialog_controls::NamedButton("ButtonCreateNewEbook", "Create New Ebook...", this);
    row->addWidget(ButtonChooseExistingEbook);
    row->addWidget(ButtonCreateNewEbook);
    row->addStretch(1);
    layout->addLayout(row);
    auto* form = new QFormLayout;
    EbookFolderLabel = Text("", this, "EbookFolderLabel");
    EbookFileNameLabel = Text("", this, "EbookFileNameLabel");
    form->addRow("Folder:", EbookFolderLabel);
    form->addRow("", EbookFileNameLabel);
    layout->addLayout(form);
    AddOKCancel(this, layout, OKButton, CancelButton);
    // OK and both choosing buttons lead to methods of this class. The choosing buttons only
    // replace fFileName, and OK decides whether that name may be accepted.
    connect(OKButton, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKButtonClick(); }); });
    connect(ButtonChooseExistingEbook, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonChooseExistingEbookClick(); }); });
    connect(ButtonCreateNewEbook, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { ButtonCreateNewEbookClick(); }); });
}

void TICCWizardAskForTargetEbookDialog::SetFileName(const std::string& name)
{
    // As in the PGN dialog, the stored path and its labels change together, whether the name comes
    // from the caller or from a picker.
    fFileName = name;
    ShowFile(name, EbookFolderLabel, EbookFileNameLabel);
}

void TICCWizardAskForTargetEbookDialog::SetRequestText(const std::string& text)
{
    RequestLabel->setText(QString::fromStdString(text));
}

void TICCWizardAskForTargetEbookDialog::SetExplanation(const std::string& text)
{
    Text1->setText(QString::fromStdString(text));
}

void TICCWizardAskForTargetEbookDialog::OKButtonClick()
{
    // A name that does not fit is reported and the dialog stays open, so the caller sees Accepted
    // only for a name that passed this test.
    if (!FitsInAWatchedRow(fFileName))
        ShowModalMessage(WatchedNameTooLongMessage(fFileName));
    else
        accept();
}

void TICCWizardAskForTargetEbookDialog::ButtonChooseExistingEbookClick()
{
    // Save keeps its default here, and no file name is suggested, only the folder of the current
    // choice.
    TEbookFilePickerRequest request;
    request.Title = "Choose Exising Ebook";
    request.InitialDir = FolderOf(fFileName);
    request.DefaultExt = "4MD";
    request.Filter = "Orvanta Ebooks|*.4MD";
    const std::string chosen = RunSourcesFilePicker("EbookOpenDialog", request);
    // An empty answer leaves the ebook chosen before in place.
    if (!chosen.empty())
        SetFileName(chosen);
}

void TICCWizardAskForTargetEbookDialog::ButtonCreateNewEbookClick()
{
    // Differs from choosing an existing ebook in asking for a name to save under, with the current
    // file name as the suggestion. This method itself only records the name that comes back.
    TEbookFilePickerRequest request;
    request.Save = true;
    request.Title = "Create New Ebook";
    request.InitialDir = FolderOf(fFileName);
    request.FileName = fs::path(fFileName).filename().string();
    request.DefaultExt = "4MD";
    request.Filter = "Orvanta Ebooks|*.4MD";
    const std::string chosen = RunSourcesFilePicker("EbookSaveAsDialog", request);
    if (!chosen.empty())
        SetFileName(chosen);
}
