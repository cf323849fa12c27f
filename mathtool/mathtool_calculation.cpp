// Running the diagram: a plain copy of the scene is checked, then handed with
// the input channels to the calculation thread; its progress is shown in a
// modal dialog until the finish is handled (mathtool_results.cpp).
#include "mathtool/mathtool.h"

#include "analysis/windowreader.h"
#include "core/jobdialog.h"
#include "core/translation.h"
#include "mathtool/calculation.h"
#include "mathtool/diagramscene.h"
#include "mathtool/performcalculation.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

// The snapshot carries the items' kinds as they are: both lists must agree.
static_assert(int(calc::Input) == calc::Input && int(calc::AmpHour) == calc::AmpHour
                  && int(calc::Power) == calc::Power && int(calc::Energy) == calc::Energy
                  && int(calc::Mean) == calc::Mean && int(calc::RollingAverage) == calc::RollingAverage
                  && int(calc::EffectiveResult) == calc::EffectiveResult && int(calc::Sum) == calc::Sum
                  && int(calc::Product) == calc::Product && int(calc::Quotient) == calc::Quotient
                  && int(calc::Constant) == calc::Constant && int(calc::CurvedShape) == calc::CurvedShape
                  && int(calc::Output) == calc::Output,
              "block kinds of the diagram and of the calculation differ");

namespace {

// Label of the progress dialog by the step the thread reports.
const char *progressLabelKey(int step)
{
    // Steps 2 to 10 each pick a label, and any other step gives nullptr, so
    // updateProgressBarBlockLabel keeps the text already shown (at first, the reading of files).
    switch (step) {
    case 2: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_AMP_HOUR";
    case 3: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_POWER";
    case 4: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_ENERGY";
    case 5: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_MEAN";
    case 6: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_ROLLMEAN";
    case 7: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_EFFECTRES";
    case 8: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_SUM";
    case 9: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_MULT";
    case 10: return "Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_DIV";
    default: return nullptr;
    }
}

// The samples a block passes on (its total part), counted no further than
// needed to tell whether there are `limit`; -1 when that is only known once
// it ran (the periods of an effective value).
std::int64_t samplesOfBlock(const DiagramSnapshot &d, const QVector<CalculationNode> &order,
                            const QVector<CalculationChannel> &channels, int block, std::int64_t limit)
{
    using namespace calc;
    // -1 means the count is unknown. Callers treat it that way: confirmRollingDepths asks nothing,
    // and the recursion passes it on unchanged.
    if (block < 0 || block >= d.blocks.size())
        return -1;
    const DiagramSnapshot::Block &b = d.blocks[block];
    if (b.kind == Input) {
        // The description is the channel's key, and its number is 1-based into channels (the list
        // runCalculation builds from m_channelList), so number 3 reads channels.at(2).
        const int number = channelNumberOfKey(b.description);
        if (number < 1 || number > channels.size())
            return -1;
        const CalculationChannel &c = channels.at(number - 1);
        return analysis::samplesUpTo(c.partFiles, c.start, c.end, c.timeInFirstColumn, limit);
    }
    // Only blocks that appear in the calculation order have feeders and a unit here. Any other
    // non-input block counts as unknown.
    const auto node = std::find_if(order.cbegin(), order.cend(),
                                   [block](const CalculationNode &n) { return n.block == block; });
    if (node == order.cend())
        return -1;
    // The unit a feeder delivers is the channel's unit for an input, otherwise the unit of its
    // node in the order. It is empty when the index is out of range or the block is not found.
    const auto unitOf = [&](int f) {
        if (f < 0 || f >= d.blocks.size())
            return QString();
        if (d.blocks[f].kind == Input) {
            const int number = channelNumberOfKey(d.blocks[f].description);
            return number >= 1 && number <= channels.size() ? channels.at(number - 1).unit : QString();
        }
        for (const CalculationNode &n : order)
            if (n.block == f)
                return n.unit;
        return QString();
    };
    // The operand: the first feeder that is no constant; for power and
    // energy the current, which gives their time base.
    int operand = -1;
    // When every feeder is a constant, operand stays -1 and the recursive count below returns -1.
    for (int f : node->feeders) {
        if (f >= 0 && f < d.blocks.size() && d.blocks[f].kind != Constant) {
            operand = f;
            break;
        }
    }
    // Example: feeders {voltage input, current input}. The first feeder's unit is not a current
    // but the second's is, so operand becomes feeders[1] and the count follows the current.
    if ((b.kind == Power || b.kind == Energy) && node->feeders.size() > 1 && !isCurrentUnit(unitOf(operand))
        && isCurrentUnit(unitOf(node->feeders[1])))
        operand = node->feeders[1];
    // n samples give n-1 intervals: 5 gives 4, 0 stays 0, and -1 (unknown) passes through.
    const auto lessOne = [](std::int64_t n) { return n < 0 ? n : std::max<std::int64_t>(n - 1, 0); };
    switch (b.kind) {
    case Mean: {
        // A mean per whole block of samples, the last block never.
        const std::int64_t size = std::max(b.bufferSize, 1);
        // limit*size+1 samples are enough to prove that limit means exist. Example: size 10, limit
        // 3 asks for up to 31; with 31 found, (31-1)/10 = 3. With 25 found, 24/10 = 2. With
        // exactly 30, 29/10 = 2.
        const std::int64_t n = samplesOfBlock(d, order, channels, operand, limit * size + 1);
        return n < 0 ? n : lessOne(n) / size;
    }
    case AmpHour:
    case Energy:
        // One increment per interval between two samples.
        return lessOne(samplesOfBlock(d, order, channels, operand, limit + 1));
    case Power:
    case RollingAverage:
    case Sum:
    case Product:
    case Quotient:
        // These kinds pass on one value per sample of their operand, so the operand's count is the
        // block's count.
        return samplesOfBlock(d, order, channels, operand, limit);
    // Effective results, constants, curved shapes, outputs and inputs without a node all end here
    // as unknown.
    default:
        return -1;
    }
}

} // namespace

// Blocks are numbered by their position in snapshot.blocks, in the order the scene lists its
// items. Arrows are kept only when both ends are such blocks, and each block then lists the
// snapshot indexes of its arrows.
DiagramSnapshot MathTool::takeSnapshot() const
{
    DiagramSnapshot snapshot;
    QHash<const DiagramItem *, int> blockIndex;
    QList<const Arrow *> arrows;
    for (const QGraphicsItem *item : m_scene->items()) {
        if (item->type() == DiagramItem::Type) {
            const auto *block = static_cast<const DiagramItem *>(item);
            blockIndex.insert(block, snapshot.blocks.size());
            DiagramSnapshot::Block b;
            b.kind = block->diagramType();
            b.description = block->description();
            b.offset = block->offset();
            b.amplifier = block->amplifier();
            b.bufferSize = block->bufferSize();
            snapshot.blocks.append(b);
        } else if (item->type() == Arrow::Type) {
            arrows.append(static_cast<const Arrow *>(item));
        }
    }
    QHash<const Arrow *, int> arrowIndex;
    for (const Arrow *arrow : qAsConst(arrows)) {
        const int start = blockIndex.value(arrow->startItem(), -1);
        const int end = blockIndex.value(arrow->endItem(), -1);
        // An arrow whose start or end is not a diagram block of this scene is left out, and so is
        // any mention of it in a block's list.
        if (start < 0 || end < 0)
            continue;
        arrowIndex.insert(arrow, snapshot.arrows.size());
        snapshot.arrows.append({start, end});
    }
    // A second pass is needed because an arrow's index is known only once every arrow has been
    // numbered. Arrows that were left out have no entry and are skipped.
    for (auto it = blockIndex.cbegin(); it != blockIndex.cend(); ++it) {
        DiagramSnapshot::Block &b = snapshot.blocks[it.value()];
        for (const Arrow *arrow : it.key()->arrows()) {
            const int a = arrowIndex.value(arrow, -1);
            if (a >= 0)
                b.arrows.append(a);
        }
    }
    return snapshot;
}

void MathTool::showDiagramMessage(const QStringList &keys, const QString &inputDescription)
{
    QString text;
    // Only a single error-27 key gets the input's description in front of it, in bold. Every other
    // key is shown as its translated text alone.
    if (keys.size() == 1 && keys.first() == QLatin1String("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_27")) {
        // The description holds a curve title: shown as text, not as markup.
        text = tk("Tk:Evrin-Viewer:MATH_TOOL_INPUT") + QStringLiteral(" <b>") + inputDescription.toHtmlEscaped()
            + QStringLiteral("</b> ") + tk(keys.first());
    } else if (keys.size() == 1) {
        text = tk(keys.first());
    } else {
        // With several keys, each translation gets its own line.
        for (const QString &key : keys)
            text += tk(key) + QLatin1Char('\n');
    }
    QMessageBox::critical(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::Ok);
}

void MathTool::deleteCalculation()
{
    // With no calculation running, nothing is deleted and the override cursor stays as it is.
    if (!m_calculation)
        return;
    // The thread is stopped and waited for before it goes; its finish will
    // not be handled, so the busy cursor goes here.
    delete m_calculation;
    // Cleared so that runCalculation can start again and a late finish slot finds nothing to
    // handle.
    m_calculation = nullptr;
    QApplication::restoreOverrideCursor();
}

void MathTool::runCalculation()
{
    if (m_calculation)
        return; // one calculation at a time; its dialog is modal anyway
    // The snapshot is taken before the channel list is refreshed; the later checks read both
    // together.
    const DiagramSnapshot diagram = takeSnapshot();
    // The list is rebuilt first, so the unit checks see the channels as the
    // plot shows them now.
    emit requestCurvesInfo();
    // A channel's position here is its number minus one, and the blocks' descriptions refer to it
    // that way.
    QVector<CalculationChannel> channels;
    channels.reserve(m_channelList.size());
    for (const MathToolChannelInfo &info : qAsConst(m_channelList))
        channels.append({info.title, info.unit, info.partFiles, info.start, info.end, info.timeInFirstColumn});

    // Besides the messages, the check gives the calculation order. confirmRollingDepths and
    // setNodeList both use it.
    DiagramCheck check = checkDiagram(diagram, channels);
    if (!check.ok()) {
        showDiagramMessage(check.messageKeys, check.inputDescription);
        return;
    }
    const DiagramCheck inputs = checkInputChannels(diagram, channels);
    if (!inputs.ok()) {
        showDiagramMessage(inputs.messageKeys, inputs.inputDescription);
        return;
    }

    // A No on any depth question ends the run here, before a thread is made.
    if (!confirmRollingDepths(diagram, check, channels))
        return;

    // The time-in-first-column flag of the first channel is used for the whole calculation.
    m_calculation = new PerformCalculation(channels.first().timeInFirstColumn);
    // Several input blocks can name the same channel, but each description is added as an input
    // only once.
    QSet<QString> added;
    for (const DiagramSnapshot::Block &block : diagram.blocks) {
        if (block.kind != calc::Input || added.contains(block.description))
            continue;
        const int number = channelNumberOfKey(block.description);
        if (number < 1 || number > channels.size())
            continue; // refused by the check above
        const CalculationChannel &channel = channels.at(number - 1);
        m_calculation->addInputChannel(channel.partFiles, channel.start, channel.end, channel.unit, block.description);
        added.insert(block.description);
    }
    m_calculation->setDiagram(diagram);
    m_calculation->setNodeList(check.order);
    // Writing into a recording happens only when a folder was set. If aimAtRecording refuses, the
    // thread was never started and no busy cursor was set, so deleting it is all that is needed.
    if (!m_recordingFolder.isEmpty() && !aimAtRecording()) {
        delete m_calculation;
        m_calculation = nullptr;
        return;
    }
    // The cursor is restored by closeProgressBarBlockCalculation or deleteCalculation.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // Every signal is connected before the start, queued: a calculation that
    // ends at once still reaches the finish slot, after the dialog is open.
    connect(m_calculation, &PerformCalculation::startBlockCalculation, this,
            &MathTool::startBlockCalculationProgressBar, Qt::QueuedConnection);
    connect(m_calculation, &PerformCalculation::updateBlockCalculationProgress, this,
            &MathTool::updateProgressBarBlockCalculation, Qt::QueuedConnection);
    connect(m_calculation, &PerformCalculation::updateBlockCalculationProgressLbl, this,
            &MathTool::updateProgressBarBlockLabel, Qt::QueuedConnection);
    connect(m_calculation, &PerformCalculation::blockCalculationFinished, this,
            &MathTool::closeProgressBarBlockCalculation, Qt::QueuedConnection);
    m_calculation->start(QThread::InheritPriority);
}

// Rows of parts follow calc::ChargeResult and the one-part names follow calc::MeanResult. They are
// indexed by the kind's offset from those values. Any other kind gives an empty list.
QStringList MathTool::defaultResultNames(int kind)
{
    static const char *const parts[3][3] = {
        {"Tk:Evrin-Viewer:CHARGE", "Tk:Evrin-Viewer:DISCHARGE", "Tk:Evrin-Viewer:TOTAL"},
        {"Tk:Evrin-Viewer:POWER_POS", "Tk:Evrin-Viewer:POWER_NEG", "Tk:Evrin-Viewer:POWER_TOT"},
        {"Tk:Evrin-Viewer:ENERGY_POS", "Tk:Evrin-Viewer:ENERGY_NEG", "Tk:Evrin-Viewer:ENERGY_TOT"}};
    static const char *const singles[6] = {"Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_2", "Tk:Evrin-Viewer:ROLL_MEAN_FUNC_NAME_1",
                                           "Tk:Evrin-Viewer:MENU_OPT_EFF_RES",      "Tk:Evrin-Viewer:MATH_TOOL_SUM",
                                           "Tk:Evrin-Viewer:MATH_TOOL_MULT",        "Tk:Evrin-Viewer:MATH_TOOL_DIV"};
    QStringList names;
    if (calc::hasThreeParts(kind)) {
        for (const char *key : parts[kind - calc::ChargeResult])
            names << tk(key);
    } else if (calc::hasOnePart(kind)) {
        names << tk(singles[kind - calc::MeanResult]);
    }
    return names;
}

// For each rolling average in the calculation order, up to depth samples of its operand are
// counted. If fewer exist, the user is asked whether to go on. Example: depth 100 with a channel
// of 40 samples asks with 100 and 40, and No, the default, cancels.
bool MathTool::confirmRollingDepths(const DiagramSnapshot &diagram, const DiagramCheck &check,
                                    const QVector<CalculationChannel> &channels)
{
    for (const CalculationNode &node : check.order) {
        const DiagramSnapshot::Block &block = diagram.blocks.at(node.block);
        if (block.kind != calc::RollingAverage)
            continue;
        const int depth = std::max(block.bufferSize, 1);
        // The count may read the channel's part files, hence the busy cursor for its length only.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const std::int64_t held = samplesOfBlock(diagram, check.order, channels, node.block, depth);
        QApplication::restoreOverrideCursor();
        // A count that is unknown (-1) or reaches the depth asks nothing.
        if (held < 0 || held >= depth)
            continue;
        const auto answer = QMessageBox::question(
            this, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
            tk("Tk:Evrin-Viewer:ROLL_MEAN_DEEPER_THAN_CHANNEL").arg(depth).arg(held),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return false;
    }
    return true;
}

// runCalculation writes into a recording only when folder is not empty. Otherwise the results come
// back to the tool.
void MathTool::setRecordingTarget(const QString &folder, bool namedFiles)
{
    m_recordingFolder = folder;
    m_recordingNamed = namedFiles;
}

bool MathTool::aimAtRecording()
{
    // plan() is read from m_calculation, so runCalculation calls this after setDiagram and
    // setNodeList.
    const calcstream::Plan plan = m_calculation->plan();
    QStringList names = defaultResultNames(plan.kind);
    // A diagram without a known result fails in the calculation, with its message.
    if (!names.isEmpty() && m_nameRequest && !m_nameRequest(plan.kind, plan.unit, &names))
        return false;
    recording::DerivedTarget target;
    target.folder = m_recordingFolder;
    target.named = m_recordingNamed;
    // Slots 0 and 1 are the positive and negative parts and slot 2 is the total. Example: only
    // part 0 chosen gives {0, first name} and {2, third name}.
    if (names.size() == 3) {
        // The parts chosen in the block's settings; the total always.
        for (int k = 0; k < 3; ++k)
            if (k == 2 || isResultChosen(k))
                target.channels.push_back({k, names.at(k)});
    } else if (!names.isEmpty()) {
        // A single result is always written as slot 2, like a total.
        target.channels.push_back({2, names.first()});
    }
    m_calculation->setDestination(target);
    return true;
}

void MathTool::startBlockCalculationProgressBar()
{
    // Any dialog still open from an earlier step is closed first, so only one exists at a time.
    closeProgressDialog();
    auto *dialog = new JobDialog(this);
    m_progressDialog = dialog;
    m_progressBar = new QProgressBar;
    // The range 0 to 100 holds until the first progress update sets the thread's own maximum.
    m_progressBar->setMaximum(100);
    m_progressLabel = new QLabel(tk("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_READ_FILE"));
    auto *box = new QGroupBox(QString());
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progressBar);
    layout->addStretch(1);
    auto *grid = new QGridLayout(dialog);
    grid->addWidget(box, 0, 0);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:MATH_TOOL_PROGRESS_BAR_TITLE"));
    // Modal for the whole program, without a nested event loop: the finish
    // slot closes it whenever the thread ends.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->activateWindow();
}

void MathTool::updateProgressBarBlockLabel(int step)
{
    const char *key = progressLabelKey(step);
    // Queued signals can arrive after the dialog was closed. Its pointers are null then, and the
    // update is dropped.
    if (key && m_progressLabel)
        m_progressLabel->setText(tk(key));
}

void MathTool::updateProgressBarBlockCalculation(int maximum, int current)
{
    // A progress update arriving after the dialog closed finds a null bar and is ignored.
    if (!m_progressBar)
        return;
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(current);
}

void MathTool::closeProgressDialog()
{
    if (m_progressDialog) {
        m_progressDialog->hide();
        // deleteLater rather than delete, since this runs from slots that the dialog's own events
        // may still reach. The pointers are cleared so later updates see no widgets.
        m_progressDialog->deleteLater();
    }
    m_progressDialog = nullptr;
    m_progressBar = nullptr;
    m_progressLabel = nullptr;
}
