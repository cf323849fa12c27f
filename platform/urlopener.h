#pragma once

#include <QList>
#include <QUrl>

namespace platform {

// Hands a URL (a local manual with its bookmark, a web page) to the desktop.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    // False when no handler took the URL.
    virtual bool open(const QUrl &url) = 0;
};

// The desktop's handler for the URL's scheme.
class DesktopUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override;
};

// Remembers the URLs instead of opening them; for tests.
class RecordingUrlOpener : public UrlOpener
{
public:
    bool open(const QUrl &url) override
    {
        opened.append(url);
        return result;
    }
    QList<QUrl> opened;
    bool result = true;
};

// The instance in use; setUrlOpener(nullptr) goes back to the desktop's. The
// caller keeps ownership of what it sets.
UrlOpener &urlOpener();
void setUrlOpener(UrlOpener *opener);

} // namespace platform
