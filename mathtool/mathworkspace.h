#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class QGraphicsScene;

struct TextRecord
{
    QString desc;
    float x = 0;
    float y = 0;
    QString color;
    QString fontName;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int size = 0;
};

struct BlockRecord
{
    QString name;
    QString desc;
    float x = 0;
    float y = 0;
    int type = 0;
    float offset = 0;
    float amplifier = 0;
    int typeOfData = 0;
    int bufferSize = 0;
    QString color;
};

struct ArrowRecord
{
    float startX = 0;
    float startY = 0;
    float endX = 0;
    float endY = 0;
    QString color;
};

// Reads a math tool workspace (".mathViewer"): the header line, then [Text_n],
// [Block_n] and [Arrow_n] sections whose fields stand on fixed lines. Files are
// edited by hand and passed around, so a section that is cut short or names a
// kind no block has is skipped and reading goes on after it.
class MathWorkspaceParser
{
public:
    static constexpr const char *kHeader = "Evrin-Viewer-MathTool";
    // Largest point size a loaded text gets.
    static constexpr int kMaxFontSize = 512;

    // Reads every line of the file as Latin-1 (LF, CR LF or both); a file that
    // cannot be opened gives no lines.
    explicit MathWorkspaceParser(const QString &path);
    // The same for bytes already in memory.
    static MathWorkspaceParser fromBytes(const QByteArray &bytes);

    bool fileRead() const { return m_fileRead; }
    const QStringList &lines() const { return m_lines; }
    bool checkHeader() const;
    void parseSections();

    int textCount() const { return m_texts.size(); }
    int blockCount() const { return m_blocks.size(); }
    int arrowCount() const { return m_arrows.size(); }
    const TextRecord &text(int i) const { return m_texts.at(i); }
    const BlockRecord &block(int i) const { return m_blocks.at(i); }
    const ArrowRecord &arrow(int i) const { return m_arrows.at(i); }

    // Whole section headers only: "[Text_3]", never "see [Text_3] above".
    static bool isSectionHeader(const QString &line, const char *kind);

private:
    MathWorkspaceParser() = default;
    void splitLines(const QByteArray &bytes);
    // Each returns the index of the record's last line, or -1 when it is cut short.
    int readText(int header);
    int readBlock(int header);
    int readArrow(int header);

    QStringList m_lines;
    QVector<TextRecord> m_texts;
    QVector<BlockRecord> m_blocks;
    QVector<ArrowRecord> m_arrows;
    bool m_fileRead = false;
};

// The workspace text of every free text, arrow and block of the scene, topmost
// first: Latin-1, CR LF line ends, numbers with six decimals whatever the locale.
QByteArray workspaceBytes(const QGraphicsScene &scene);
