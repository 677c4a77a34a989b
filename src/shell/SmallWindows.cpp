/*
 * Builds four small dialogs in code, with their layouts and texts. Named gives the member widgets
 * object names equal to their member names, and the dialogs own them as Qt parents, so nothing
 * here deletes them. The About box refills its memo on each show event, while the debug dialog
 * works out its folder list once, in its constructor, and fills its second memo only when Get
 * Files is clicked. Web pages are opened through TURLOpener with addresses built on MakerWebSite.
 */
#include "SmallWindows.h"

#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>

#include "ApplicationMenu.h"
#include "Globals.h"
#include "MainWindow.h"
#include "UserFolders.h"
#include "Utils.h"

namespace {

// Returns the widget with its own type, so it can be created, named and stored in a typed member
// in one expression.
template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(name);
    return widget;
}

QFont PointFont(int points)
{
    QFont font;
    font.setPointSize(points);
    return font;
}

// Moves the window so that its centre meets the centre of the primary screen's free area. The size
// must be set before the call, since the offset comes from the current rect: for a 640 x 223
// window it is 319 and 111 pixels.
void CentreOnScreen(QWidget* window)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

// The label keeps its full square size even when the picture is missing, so the layout around it
// does not shift.
QLabel* PictureLabel(QWidget* parent, int size)
{
    auto* label = new QLabel(parent);
    const QImage icon = ProgramIconImage();
    if (!icon.isNull())
        label->setPixmap(QPixmap::fromImage(icon.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    label->setFixedSize(size, size);
    return label;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    // An unset HOME gives an empty string, since a std::string must not be built from a null
    // pointer; the paths built on it then start at "/".
    return home ? home : "";
}

std::string XdgConfigFolder()
{
    // Only an absolute path counts, as the XDG base directory rules require; a relative or empty
    // setting falls back to ".config" in the home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    return HomeFolder() + "/.config";
}

} // namespace

QImage ProgramIconImage()
{
    // The white knight of the default piece set, drawn at build time.
    return QImage(":/artwork/pieces/148piec2.png");
}

TUpdateAvailableDialog::TUpdateAvailableDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("UpdateAvailableDialog");
    setWindowTitle("Update Available");
    Label1 = Named(new QLabel("There is an update available.", this), "Label1");
    Label1->setFont(PointFont(30));
    CheckUpdateButton = Named(new QPushButton("Check Update", this), "CheckUpdateButton");
    DoneButton = Named(new QPushButton("Done", this), "DoneButton");
    DoneButton->setDefault(true);
    connect(CheckUpdateButton, &QPushButton::clicked, this,
            [] { TURLOpener::Open(MakerWebSite() + "/updates/build136"); });
    connect(DoneButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CheckUpdateButton);
    buttons->addWidget(DoneButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 1, Qt::AlignCenter);
    layout->addLayout(buttons);
    // The geometry of a top-level parent is in screen coordinates, which is what move expects for
    // a dialog. Without a parent the placement is left to Qt.
    if (parent)
        move(parent->geometry().center() - rect().center());
}

TAboutOrvantaDialog::TAboutOrvantaDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("AboutOrvantaDialog");
    setWindowTitle("About Orvanta");
    setFixedSize(691, 321);
    Label1 = Named(new QLabel("Orvanta", this), "Label1");
    Label1->setFont(PointFont(36));
    Label1->setAlignment(Qt::AlignCenter);
    Memo1 = Named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    OKButton->setDefault(true);
    Image1 = Named(PictureLabel(this, 128), "Image1");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* left = new QVBoxLayout;
    left->addWidget(Image1);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(Label1);
    right->addWidget(Memo1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKButton);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    CentreOnScreen(this);
}

// A show event also comes when the window system restores a minimised window, so FormActivate can
// run several times for one dialog and must replace the text, not add to it.
void TAboutOrvantaDialog::showEvent(QShowEvent* event)
{
    FormActivate();
    QDialog::showEvent(event);
}

void TAboutOrvantaDialog::FormActivate()
{
    // The piece sets' fonts, their authors (from each font's Debian copyright file) and
    // licences, as resources/README.md lists them.
    static const char* const kCredits[] = {
        "Linares pieces drawn from the font Noto Sans Symbols 2 by Google (SIL Open Font License 1.1).",
        "Hastings pieces drawn from the font Symbola by George Douros (free for any use).",
        "Zurich pieces drawn from the font FreeSerif by the GNU FreeFont contributors (GPL-3+ with the font "
        "exception).",
        "Merida pieces drawn from the font DejaVu Sans by Bitstream and the DejaVu authors (Bitstream Vera licence, "
        "DejaVu changes in the public domain).",
        "Dornel pieces drawn from the font FreeSerif by the GNU FreeFont contributors (GPL-3+ with the font "
        "exception).",
        "Codexa ebook made from the ECO classification file of pgn-extract (GPL-3+).",
        "Reference game tree made from the games of the GNU Chess opening book (GPL).",
    };
    QStringList lines = {"This is build 136",
                         "  ",
                         "Created by:",
                         "  " + QString::fromUtf8(kFolderNameCompany),
                         "  " + QString::fromStdString(MakerWebSite()),
                         "  ",
                         "Stockfish engine used by kind permission of the Stockfish team."};
    // A line of two blanks goes before each credit and separates the entries in the plain-text
    // memo.
    for (const char* credit : kCredits) {
        lines << "  " << QString::fromUtf8(credit);
    }
    Memo1->clear();
    Memo1->setPlainText(lines.join('\n'));
}

TWelcomeDialog::TWelcomeDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("WelcomeDialog");
    setWindowTitle("Welcome");
    // CustomizeWindowHint with only the title hint asks for a title bar without a close button,
    // which leaves OK as the visible way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(640, 223);
    Image1 = Named(PictureLabel(this, 128), "Image1");
    Label1 = Named(new QLabel("Welcome to Orvanta. If you are new to the program, please take some time to watch the "
                              "video tutorials on the web.",
                              this),
                   "Label1");
    Label1->setFont(PointFont(18));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    DontShowAgainCheckBox = Named(new QCheckBox("Don't show this message again", this), "DontShowAgainCheckBox");
    OKButton = Named(new QPushButton("OK", this), "OKButton");
    OKButton->setDefault(true);
    WatchVideosButton = Named(new QPushButton("Watch Videos", this), "WatchVideosButton");
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // Opening the videos page leaves the dialog up, so the check box can still be set before OK.
    connect(WatchVideosButton, &QPushButton::clicked, this, [] { TURLOpener::Open(MakerWebSite() + "/videos"); });

    auto* top = new QHBoxLayout;
    top->addWidget(Image1);
    top->addWidget(Label1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DontShowAgainCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(WatchVideosButton);
    bottom->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    CentreOnScreen(this);
}

// Nothing is saved here: the caller must ask before the dialog is destroyed and keep the answer
// itself.
bool TWelcomeDialog::AskedToNotSeeMessage() const { return DontShowAgainCheckBox->isChecked(); }

TDebugInformationDialog::TDebugInformationDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName("DebugInformationDialog");
    setWindowTitle("Debug Information");
    resize(1313, 572);
    DebugInfoMemo = Named(new QPlainTextEdit(this), "DebugInfoMemo");
    DebugInfoMemo->setReadOnly(true);
    Label1 = Named(new QLabel("Macintosh Deployable Files", this), "Label1");
    DeployedFilesMemo = Named(new QPlainTextEdit(this), "DeployedFilesMemo");
    DeployedFilesMemo->setReadOnly(true);
    GetFilesButton = Named(new QPushButton("Get Files", this), "GetFilesButton");
    connect(GetFilesButton, &QPushButton::clicked, this, &TDebugInformationDialog::GetFilesButtonClick);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DebugInfoMemo, 3);
    layout->addWidget(Label1);
    layout->addWidget(DeployedFilesMemo, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(GetFilesButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    // The path ends in "/", so the INI file's name can be appended to it directly.
    const std::string settingsFolder =
        HomeFolder() + "/" + kFolderNameCompany + "/" + kFolderNameProduct + "/";
    // Headings, values and blank lines alternate; the headings are fixed texts, and the values are
    // those found when the dialog is created.
    const QStringList lines = {
        "TPath.GetHomePath + kFolderNameCompany + kFolderNameProduct",
        QString::fromStdString(settingsFolder),
        " ",
        "TPath.GetDocumentsPath",
        QString::fromStdString(GetUserDocumentsDir()),
        " ",
        "INI Path",
        QString::fromStdString(settingsFolder + "ORVebooks2.INI"),
        " ",
        "TPath.GetLibraryPath",
        QString::fromStdString(XdgConfigFolder()),
        " ",
        "GetMacUserApplicationSupportDir",
        QString::fromStdString(GetMacUserApplicationSupportDir()),
        " ",
        "USECODESITE is off.",
    };
    DebugInfoMemo->setPlainText(lines.join('\n'));
}

void TDebugInformationDialog::GetFilesButtonClick()
{
    // The folder that holds the program's Resources/ folder, and the sample folder in use.
    std::string resources = ProgramResourcesFolder();
    // Cuts the last folder off a path that ends in "/". The search starts before the final slash:
    // for "/opt/app/Resources/", 19 characters long, it starts at index 17, finds the slash at
    // index 8 and keeps 9 characters, "/opt/app/".
    std::string contents = resources.substr(0, resources.find_last_of('/', resources.size() - 2) + 1);
    DeployedFilesMemo->clear();
    DeployedFilesMemo->setPlainText(QString::fromStdString(contents + "\n" + resources + "SampleData/"));
}
