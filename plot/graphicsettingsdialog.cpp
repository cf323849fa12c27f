/*
 * Builds a two-tab tool dialog that edits a plot's title and, for each curve, its name, y range
 * and colour, and lists the stored predefinitions with a preview. The per-curve values live in
 * four parallel string lists indexed by channel-list row. One set of shared editors shows one row
 * at a time: storeFields copies the editors back into the lists, and on_channelConfigListClicked
 * loads another row while m_graphicConfigLoading is set, so that loading does not count as an
 * edit. Any real edit enables both Apply buttons. The buttons only emit signals; readRows turns
 * the lists into CurveSettingsRow values or refuses them, and markClean turns the buttons off
 * again. On the second tab, Delete removes the current predefinition and emits its name.
 */
#include "plot/graphicsettingsdialog.h"

#include "core/numberfield.h"
#include "core/translation.h"
#include "plot/storedtext.h"
#include "recording/format/latin1text.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QString colorStyle(const QString &name)
{
    // The text colour is fixed to white whatever the background. The background is the colour name
    // as given, such as "#ff0000".
    return QStringLiteral("background-color: ") + name + QStringLiteral("; color: rgb(255, 255, 255)");
}

QListWidgetItem *boldItem(const QString &text)
{
    auto *item = new QListWidgetItem(text);
    QFont f = item->font();
    f.setWeight(75);
    item->setFont(f);
    return item;
}

} // namespace

GraphicSettingsDialog::GraphicSettingsDialog(QWidget *parent, const QString &graphicTitle,
                                             const QVector<Curve> &curves, const QStringList &predefinitionNames)
    : QDialog(parent)
{
    m_graphicConfigApplyButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY"));
    m_graphicConfigApplyAndSaveButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_APPLY_AND_SAVE"));
    m_graphicConfigCloseButton = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CLOSE"));
    // With auto-default off, Return cannot press Close or an Apply button through the
    // default-button mechanism. Return is handled only in keyPressEvent.
    for (QPushButton *b : {m_graphicConfigApplyButton, m_graphicConfigApplyAndSaveButton, m_graphicConfigCloseButton})
        b->setAutoDefault(false);
    // Both Apply buttons start disabled. Only on_configChanged enables them, after a real edit.
    m_graphicConfigApplyButton->setEnabled(false);
    m_graphicConfigApplyAndSaveButton->setEnabled(false);
    connect(m_graphicConfigApplyButton, &QPushButton::clicked, this, &GraphicSettingsDialog::applyRequested);
    connect(m_graphicConfigApplyAndSaveButton, &QPushButton::clicked, this,
            &GraphicSettingsDialog::applyAndSaveRequested);
    connect(m_graphicConfigCloseButton, &QPushButton::clicked, this, &GraphicSettingsDialog::closeRequested);

    m_graphicChannelList = new QListWidget;
    connect(m_graphicChannelList, &QListWidget::itemClicked, this,
            &GraphicSettingsDialog::on_channelConfigListClicked);

    auto *titleLabel = new QLabel(tk("Tk:Evrin-Viewer:GRAPHIC_TITLE"));
    // Kept so that readRows can tell a typed title from the one the dialog opened with. It skips
    // the Latin-1 check for an unchanged title.
    m_initialTitle = graphicTitle;
    m_graphicNameEdit = new QLineEdit(graphicTitle);
    // Connected after the editor is created with its text, so the initial title does not mark the
    // dialog as changed.
    connect(m_graphicNameEdit, &QLineEdit::textChanged, this, &GraphicSettingsDialog::on_configChanged);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG_CHAN_NAME")), 0, 0);
    fields->addWidget(new QLabel(QStringLiteral("Min:")), 1, 0);
    fields->addWidget(new QLabel(QStringLiteral("Max:")), 2, 0);
    fields->addWidget(new QLabel(tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG_CHAN_COLOR")), 3, 0);

    // Row i of the channel list and index i of the four working lists describe the same curve.
    // Every later lookup relies on this parallel order.
    for (const Curve &c : curves) {
        QListWidgetItem *item = boldItem(c.title);
        item->setForeground(QBrush(c.pen));
        m_graphicChannelList->addItem(item);
        m_graphicNames.append(c.title);
        // As the axes label them: "400.000.000", not "4e+08".
        m_graphicMins.append(numberfield::significant(c.yMin, 6));
        m_graphicMaxs.append(numberfield::significant(c.yMax, 6));
        m_graphicColors.append(c.pen.name());
    }

    // value(0) yields an empty string when there are no curves, so the editors start blank instead
    // of failing.
    m_graphicChannelNameEdit = new QLineEdit(m_graphicNames.value(0));
    m_graphicMinEdit = new QLineEdit(m_graphicMins.value(0));
    m_graphicMaxEdit = new QLineEdit(m_graphicMaxs.value(0));
    for (QLineEdit *e : {m_graphicChannelNameEdit, m_graphicMinEdit, m_graphicMaxEdit})
        connect(e, &QLineEdit::textChanged, this, &GraphicSettingsDialog::on_configChanged);

    m_graphicColorButton = new QPushButton;
    m_graphicColorButton->setMinimumSize(20, 20);
    m_graphicColorButton->setAutoFillBackground(true);
    m_graphicColorButton->setDefault(false);
    m_graphicColorButton->setAutoDefault(false);
    // Black is the fallback only when the curve list is empty.
    setButtonColor(m_graphicColors.value(0, QStringLiteral("#000000")));
    connect(m_graphicColorButton, &QPushButton::clicked, this, &GraphicSettingsDialog::on_buttonColor_triggered);
    fields->addWidget(m_graphicChannelNameEdit, 0, 1);
    fields->addWidget(m_graphicMinEdit, 1, 1);
    fields->addWidget(m_graphicMaxEdit, 2, 1);
    fields->addWidget(m_graphicColorButton, 3, 1);

    // The editors were filled from row 0 above. setCurrentRow only highlights that row: it does
    // not emit itemClicked, so nothing is stored or reloaded here.
    m_graphicCurrentRow = 0;
    m_graphicConfigChanged = false;
    m_graphicConfigLoading = false;
    m_graphicChannelList->setCurrentRow(0);

    // First tab: title row, channel list beside the fields, buttons.
    auto *first = new QWidget;
    auto *firstLayout = new QVBoxLayout(first);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(m_graphicNameEdit);
    firstLayout->addLayout(titleRow);
    auto *middle = new QHBoxLayout;
    auto *channelGroup = new QGroupBox(tk("Tk:Evrin-Viewer:TRACK_DLG_CHANNEL"));
    auto *channelGroupLayout = new QVBoxLayout(channelGroup);
    channelGroupLayout->addWidget(m_graphicChannelList);
    auto *configGroup = new QGroupBox(tk("Tk:Evrin-Viewer:CONFIG") + QLatin1Char(':'));
    configGroup->setLayout(fields);
    middle->addWidget(channelGroup);
    middle->addWidget(configGroup);
    firstLayout->addLayout(middle);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_graphicConfigApplyButton);
    buttons->addWidget(m_graphicConfigApplyAndSaveButton);
    buttons->addWidget(m_graphicConfigCloseButton);
    firstLayout->addLayout(buttons);

    // Second tab: the stored predefinitions and a preview of the clicked one.
    auto *second = new QWidget;
    auto *secondLayout = new QHBoxLayout(second);
    m_predefinitionList = new QListWidget;
    // Lets eventFilter see key presses on this list and act on Delete.
    m_predefinitionList->installEventFilter(this);
    connect(m_predefinitionList, &QListWidget::itemClicked, this, &GraphicSettingsDialog::predefinitionClicked);
    for (const QString &name : predefinitionNames)
        m_predefinitionList->addItem(boldItem(name));
    m_predefinitionPreviewBox = new QGroupBox(tk("Tk:Evrin-Viewer:PREDEFINED_PREVIEW"));
    m_predefinitionPreviewLayout = new QVBoxLayout;
    m_predefinitionPreviewBox->setLayout(m_predefinitionPreviewLayout);
    secondLayout->addWidget(m_predefinitionList);
    secondLayout->addWidget(m_predefinitionPreviewBox);

    auto *tabs = new QTabWidget;
    tabs->addTab(first, tk("Tk:Evrin-Viewer:PREDEFINED_TAB1"));
    tabs->addTab(second, tk("Tk:Evrin-Viewer:PREDEFINED_TAB2"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    setWindowTitle(tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG"));
    // Adds Qt::Tool to the existing flags instead of replacing them.
    setWindowFlags(windowFlags() | Qt::Tool);
}

void GraphicSettingsDialog::setButtonColor(const QString &colorName)
{
    // The chosen colour is remembered here. storeFields copies it into m_graphicColors, not the
    // button's style sheet.
    m_buttonColor = colorName;
    m_graphicColorButton->setStyleSheet(colorStyle(colorName));
}

void GraphicSettingsDialog::on_configChanged(const QString &)
{
    // Set while on_channelConfigListClicked fills the editors, so programmatic setText calls do
    // not enable Apply.
    if (m_graphicConfigLoading)
        return;
    m_graphicConfigChanged = true;
    m_graphicConfigApplyButton->setEnabled(true);
    m_graphicConfigApplyAndSaveButton->setEnabled(true);
}

void GraphicSettingsDialog::on_buttonColor_triggered()
{
    // A chooser set through setColorChooser replaces the system dialog. An invalid colour means
    // cancelled, and then nothing changes.
    const QColor chosen = m_chooseColor ? m_chooseColor() : QColorDialog::getColor(Qt::white, parentWidget());
    if (!chosen.isValid())
        return;
    // Counts as an edit, like typing into a field.
    on_configChanged(QString());
    // The list item shows the new colour at once. m_graphicColors receives it only when
    // storeFields next runs for this row.
    if (QListWidgetItem *item = m_graphicChannelList->currentItem())
        item->setForeground(QBrush(chosen));
    // Kept as chosen: a style sheet does not reliably reach the palette.
    setButtonColor(chosen.name());
}

void GraphicSettingsDialog::storeFields()
{
    const int r = m_graphicCurrentRow;
    // Guards against an empty curve list, where row 0 does not exist in the working lists.
    if (r < 0 || r >= m_graphicNames.size())
        return;
    m_graphicColors[r] = m_buttonColor;
    m_graphicNames[r] = m_graphicChannelNameEdit->text();
    m_graphicMins[r] = m_graphicMinEdit->text();
    m_graphicMaxs[r] = m_graphicMaxEdit->text();
    // Keeps the list entry's text in step with a renamed channel.
    if (QListWidgetItem *item = m_graphicChannelList->item(r))
        item->setText(m_graphicChannelNameEdit->text());
}

void GraphicSettingsDialog::on_channelConfigListClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    // The outgoing row's edits are saved before the editors are overwritten. For example, with row
    // 0 current and row 2 clicked, row 0 keeps what was typed and row 2's values appear. Clicking
    // the current row stores and then reloads the same values.
    storeFields();
    const int r = m_graphicChannelList->row(item);
    if (r < 0 || r >= m_graphicNames.size())
        return;
    m_graphicCurrentRow = r;
    // setText below fires textChanged. The flag makes on_configChanged ignore these calls, so
    // switching rows alone leaves Apply as it was.
    m_graphicConfigLoading = true;
    setButtonColor(m_graphicColors.at(r));
    m_graphicChannelNameEdit->setText(m_graphicNames.at(r));
    m_graphicMinEdit->setText(m_graphicMins.at(r));
    m_graphicMaxEdit->setText(m_graphicMaxs.at(r));
    m_graphicConfigLoading = false;
}

void GraphicSettingsDialog::markClean()
{
    // Undoes on_configChanged: no pending edits, and both Apply buttons disabled.
    m_graphicConfigChanged = false;
    m_graphicConfigApplyButton->setEnabled(false);
    m_graphicConfigApplyAndSaveButton->setEnabled(false);
}

QString GraphicSettingsDialog::graphicTitle() const
{
    // Passed through cleanStoredName, the same form that readRows compares against the cleaned
    // initial title.
    return cleanStoredName(m_graphicNameEdit->text());
}

bool GraphicSettingsDialog::readRows(const QVector<int> &temporary, QVector<CurveSettingsRow> *rows)
{
    // The stored view is Latin-1 text: a typed title or name it cannot hold is
    // refused here, not stored with "?" in its place. The title it opened with
    // (the folder's name by default) was not typed and stays as shown.
    const QString title = graphicTitle();
    // An empty refusal text means the title is accepted. The check runs only when the cleaned
    // title differs from the cleaned opening title.
    if (title != cleanStoredName(m_initialTitle) && !recording::latin1RefusalText(title).isEmpty()) {
        numberfield::refuse(tk("Tk:Evrin-Viewer:GRAPHIC_TITLE") + QLatin1Char(' ')
                                + recording::latin1RefusalText(title),
                            m_graphicNameEdit, this);
        return false;
    }
    // Reads only the working lists, so text still in the editors counts only after storeFields has
    // run for the current row. Rows are gathered locally and written to *rows only once every row
    // passes.
    QVector<CurveSettingsRow> out;
    for (int i = 0; i < m_graphicNames.size(); ++i) {
        CurveSettingsRow row;
        row.name = cleanStoredName(m_graphicNames.at(i));
        if (!recording::latin1RefusalText(row.name).isEmpty()) {
            // Selects and loads the refused row, so the name editor passed to refuse holds that
            // row's name. The row that was current is stored first.
            if (QListWidgetItem *item = m_graphicChannelList->item(i)) {
                m_graphicChannelList->setCurrentItem(item);
                on_channelConfigListClicked(item);
            }
            numberfield::refuse(tk("Tk:Evrin-Viewer:GRAPHIC_CONFIG_CHAN_NAME") + QLatin1Char(' ')
                                    + recording::latin1RefusalText(row.name),
                                m_graphicChannelNameEdit, this);
            return false;
        }
        row.color = m_graphicColors.value(i);
        // value(i) yields 0 for an index beyond the vector, so a short or empty vector marks those
        // curves as not temporary.
        row.temporary = temporary.value(i) == 1;
        // Named with the curve when there are several: the refused row is shown.
        const QString curve = m_graphicNames.size() > 1 ? QStringLiteral(" (") + row.name + QLatin1Char(')') : QString();
        numberfield::Field field;
        // Both bounds are read against the same symmetric range from minus to plus
        // kAxisBoundLimit.
        field.min = -numberfield::kAxisBoundLimit;
        field.max = numberfield::kAxisBoundLimit;
        field.name = QStringLiteral("Min") + curve;
        const numberfield::Reading min = numberfield::read(m_graphicMins.value(i), field);
        field.name = QStringLiteral("Max") + curve;
        const numberfield::Reading max = numberfield::read(m_graphicMaxs.value(i), field);
        if (!min.ok() || !max.ok()) {
            if (QListWidgetItem *item = m_graphicChannelList->item(i)) {
                m_graphicChannelList->setCurrentItem(item);
                on_channelConfigListClicked(item);
            }
            // When both bounds fail, the Min refusal and the Min editor are used. Max is reported
            // only when Min read correctly.
            numberfield::refuse(min.ok() ? max.refusal : min.refusal, min.ok() ? m_graphicMaxEdit : m_graphicMinEdit,
                                this);
            return false;
        }
        row.yMin = min.value;
        row.yMax = max.value;
        out.append(row);
    }
    *rows = out;
    return true;
}

void GraphicSettingsDialog::showPreview(const QVector<CurveDisplay> &channels)
{
    // Empties the preview layout, deleting each widget and its layout item. Spacer items have no
    // widget, and deleting a null pointer does nothing.
    while (QLayoutItem *item = m_predefinitionPreviewLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // One group box per channel, each showing the name and the min and max labels. An empty vector
    // leaves the preview blank.
    for (const CurveDisplay &c : channels) {
        auto *box = new QGroupBox(tk("Tk:Evrin-Viewer:CHOOSE_CH_LABEL") + QLatin1Char(' ') + c.name);
        auto *boxLayout = new QVBoxLayout(box);
        // As the Min and Max fields show them: "3.595.089", not "3,59509e+06".
        boxLayout->addWidget(new QLabel(tk("Tk:Evrin-Viewer:PREDEFINITION_MIN") + QLatin1Char(' ')
                                        + numberfield::significant(c.min, 6)));
        boxLayout->addWidget(new QLabel(tk("Tk:Evrin-Viewer:PREDEFINITION_MAX") + QLatin1Char(' ')
                                        + numberfield::significant(c.max, 6)));
        m_predefinitionPreviewLayout->addWidget(box);
    }
}

void GraphicSettingsDialog::setPredefinitionNames(const QStringList &names)
{
    const QListWidgetItem *current = m_predefinitionList->currentItem();
    const bool hadCurrent = current != nullptr;
    // The current entry's row is looked up by text in the new names before clear() deletes the old
    // items. The pointer is not used after clear(). For example, with "A" current and names
    // ["B","A"], row 1 becomes current again.
    const int currentRow = current ? names.indexOf(current->text()) : -1;
    m_predefinitionList->clear();
    for (const QString &name : names)
        m_predefinitionList->addItem(boldItem(name));
    // setCurrentRow does not emit itemClicked, so a kept entry's preview stays as it was. The
    // preview is cleared only when the current entry is gone. When nothing was current, it is left
    // untouched.
    if (currentRow >= 0)
        m_predefinitionList->setCurrentRow(currentRow);
    else if (hadCurrent)
        showPreview({});
}

void GraphicSettingsDialog::keyPressEvent(QKeyEvent *event)
{
    // Return applies while there is something to apply and otherwise does
    // nothing; it never closes the dialog. The keypad's Enter is left alone.
    if (event->key() == Qt::Key_Return) {
        if (m_graphicConfigApplyButton->isEnabled())
            emit applyRequested();
        event->accept();
        return;
    }
    // Every other key, Escape included, keeps QDialog's handling.
    QDialog::keyPressEvent(event);
}

bool GraphicSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_predefinitionList && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        // Nothing current (an empty list): nothing to delete.
        if (QListWidgetItem *item = m_predefinitionList->currentItem()) {
            // The name is taken before the item is deleted. Deleting a QListWidgetItem also
            // removes it from the list.
            const QString name = item->text();
            delete item;
            showPreview({});
            emit deletePredefinitionRequested(name);
        }
    }
    // The key press is not consumed: the list still receives it after the deletion.
    return QDialog::eventFilter(watched, event);
}
