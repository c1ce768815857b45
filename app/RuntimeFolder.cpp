#include "app/RuntimeFolder.h"

#include <QDir>
#include <QtGlobal>

#include <cstdlib>
#include <string>

namespace {

const char *const runtimeVariable = "XDG_RUNTIME_DIR";
const std::string folderTemplate = "/scrivana-runtime-XXXXXX";

} // namespace

RuntimeFolder::RuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty(runtimeVariable))
        return;
    // mkdtemp makes the folder with mode 0700 under a name nobody could have prepared for it.
    std::string path = QDir::tempPath().toStdString() + folderTemplate;
    if (!::mkdtemp(path.data()))
        return; // Qt warns and falls back, as it would have anyway
    m_path = QString::fromStdString(path);
    qputenv(runtimeVariable, QByteArray::fromStdString(path));
}

RuntimeFolder::~RuntimeFolder()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}
