/*
 * Keeps the browser tab's stack as one DirectoryViewController per directory, from "/" down to a
 * path. browseToFile checks the path with stat, splits the directory into levels and replaces the
 * whole stack in one step. On load it rebuilds the stack for the stored root directory. Each time
 * it appears it becomes its tab bar's delegate and passes each selection question to the level on
 * top.
 */
#include "Browser/DirectoryNavigationController.h"

#include "App/Preferences.h"
#include "Browser/DirectoryViewController.h"
#include "Platform/UI/Storyboard.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace tarnik {

namespace {

// Exists as a file or directory (a dangling link does not).
bool exists(const QString &path, bool *isDirectory)
{
    // stat follows links, so a link that points to nothing counts as missing; isDirectory is
    // written only when stat succeeds.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *isDirectory = S_ISDIR(st.st_mode);
    return true;
}

} // namespace

DirectoryNavigationController::DirectoryNavigationController(QObject *parent)
    : NavigationController(nullptr, parent)
{
    setTitle(QStringLiteral("Files"));
}

QStringList DirectoryNavigationController::levels(const QString &directory)
{
    QStringList result;
    QString path = directory;
    // Trailing slashes are removed first, then each pass takes off the last component. For
    // example, "/a/b/" gives "/", "/a", "/a/b", and "/" gives only "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    while (path.size() > 1) {
        result.prepend(path);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash <= 0 ? QString() : path.left(slash);
    }
    result.prepend(QStringLiteral("/"));
    return result;
}

void DirectoryNavigationController::viewDidLoad()
{
    NavigationController::viewDidLoad();
    browseToFile(Preferences::rootDircetory());
}

void DirectoryNavigationController::viewWillAppear(bool animated)
{
    NavigationController::viewWillAppear(animated);
    if (TabBarController *tabs = tabBarController())
        tabs->setDelegate(this);
}

void DirectoryNavigationController::browseToFile(const QString &path)
{
    bool isDirectory = false;
    if (path.isEmpty() || !exists(path, &isDirectory))
        return;
    popToRootViewController(false);
    QString target = path;
    while (target.startsWith(QLatin1String("private")))
        target.remove(0, 7);
    std::optional<QString> reveal;
    bool targetIsDirectory = false;
    // A file, or a path that no longer exists, shows its parent folder and hands every level the
    // original path to reveal; for a directory, reveal stays empty.
    if (!exists(target, &targetIsDirectory) || !targetIsDirectory) {
        target = QFileInfo(target).path();
        reveal = path;
    }
    QList<ViewController *> stack;
    for (const QString &level : levels(target)) {
        DirectoryViewController *screen = DirectoryViewController::makeLevel();
        screen->setDirectory(level);
        screen->setFilePath(reveal);
        stack.append(screen);
    }
    // One change of the whole stack: levels that are replaced go, the new ones come without
    // animation and only the top one appears.
    setViewControllers(stack, false);
}

bool DirectoryNavigationController::shouldSelect(TabBarController *tabBarController, ViewController *viewController)
{
    auto *top = qobject_cast<DirectoryViewController *>(topViewController());
    // With no directory level on top, any tab change is allowed.
    if (!top)
        return true;
    return top->tabBarShouldSelect(tabBarController, viewController);
}

} // namespace tarnik
