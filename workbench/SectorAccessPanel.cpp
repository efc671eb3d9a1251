#include "SectorAccessPanel.h"

#include "ConditionChoice.h"
#include "ConditionWords.h"
#include "Prompts.h"
#include "WrappedLabel.h"

#include "jobs/AccessRules.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace ostrel {
namespace {

constexpr std::size_t kTrailerGroup = SectorAccessPanel::kGroups - 1;
constexpr int kConditions = 8;
// The words of a condition wrap within this least width.
constexpr int kLeastChars = 36;

QString hexOfField(const jobs::AccessField& field)
{
    QStringList bytes;
    for (const std::uint8_t byte : field) {
        bytes << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return bytes.join(u' ');
}

} // namespace

SectorAccessPanel::SectorAccessPanel(QWidget* parent) : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    m_title = new QLabel(this);
    grid->addWidget(m_title, 0, 0, 1, 2);
    for (std::size_t group = 0; group < kGroups; ++group) {
        const int row = 1 + int(group) * 2;
        m_names[group] = new QLabel(this);
        m_choices[group] = new ConditionChoice(this);
        m_words[group] = new WrappedLabel(kLeastChars, this);
        // On Linux a combo box's accessible name is its current choice; what it chooses for
        // reaches a screen reader through the label it is the buddy of.
        m_names[group]->setBuddy(m_choices[group]);
        grid->addWidget(m_names[group], row, 0);
        grid->addWidget(m_choices[group], row, 1, Qt::AlignLeft);
        grid->addWidget(m_words[group], row + 1, 0, 1, 2);
        connect(m_choices[group], &QComboBox::activated, this,
                [this, group](int index) { choose(group, index); });
    }
    m_bytes = new QLabel(this);
    m_risk = new WrappedLabel(kLeastChars, this);
    grid->addWidget(m_bytes, 1 + int(kGroups) * 2, 0, 1, 2);
    grid->addWidget(m_risk, 2 + int(kGroups) * 2, 0, 1, 2);
    grid->setRowStretch(3 + int(kGroups) * 2, 1);
    // The boxes stand beside their names; the width left over goes after them.
    grid->setColumnStretch(1, 1);
    m_title->setAccessibleName(tr("扇区"));
    m_bytes->setAccessibleName(tr("控制字节"));
    m_risk->setAccessibleName(tr("风险"));
}

QString SectorAccessPanel::groupName(std::size_t group) const
{
    const std::size_t first = m_layout.firstBlockOf(m_sector);
    if (group == kTrailerGroup) {
        return tr("尾块 %1").arg(m_layout.trailerOf(m_sector));
    }
    if (m_layout.blocksInSector(m_sector) == mifare::kSmallSectorBlocks) {
        return tr("块 %1").arg(first + group);
    }
    const std::size_t from = first + group * mifare::kLargeSectorBlocksPerGroup;
    return tr("块 %1–%2").arg(from).arg(from + mifare::kLargeSectorBlocksPerGroup - 1);
}

QString SectorAccessPanel::permanence(const jobs::AccessField& field)
{
    const jobs::TrailerRisk risk = jobs::assessTrailer(field);
    QStringList what;
    if (risk.inconsistent) {
        what << tr("控制字节不一致，扇区将永久锁死");
    }
    if (risk.accessFrozen) {
        what << tr("控制位将永久不能再改");
    }
    if (risk.keyAFrozen) {
        what << tr("密钥A将永久不能再改");
    }
    if (risk.keyBFrozen) {
        what << tr("密钥B将永久不能再改");
    }
    return risk.safe() ? QString() : what.join(tr("；"));
}

void SectorAccessPanel::showSector(const jobs::CardImage& image, std::size_t sector)
{
    m_layout = image.layout();
    m_sector = sector;
    m_field = image.accessField(sector);
    m_title->setText(tr("扇区 %1 的访问条件").arg(sector));
    fillChoices();
}

void SectorAccessPanel::fillChoices()
{
    const jobs::Conditions conditions = m_field ? jobs::conditionsOf(*m_field) : jobs::Conditions{};
    for (std::size_t group = 0; group < kGroups; ++group) {
        const QSignalBlocker blocker(m_choices[group]);
        m_names[group]->setText(groupName(group));
        m_choices[group]->setAccessibleName(groupName(group));
        m_choices[group]->view()->setAccessibleName(groupName(group));
        m_choices[group]->clear();
        for (int condition = 0; condition < kConditions; ++condition) {
            const auto c = mifare::AccessCondition(condition);
            jobs::Conditions chosen = conditions;
            chosen[group] = c;
            const QString words =
                group == kTrailerGroup ? ConditionWords::trailer(c) : ConditionWords::dataBlock(c);
            const bool permanent =
                m_field && !permanence(jobs::accessFieldOf(chosen, (*m_field)[3])).isEmpty();
            m_choices[group]->addCondition(ConditionWords::digits(c), words,
                                           permanent ? tr("  ［永久］") : QString());
        }
        m_choices[group]->setEnabled(m_field.has_value());
        m_choices[group]->setCurrentIndex(m_field ? int(conditions[group]) : -1);
        m_words[group]->setText(m_field ? (group == kTrailerGroup
                                               ? ConditionWords::trailer(conditions[group])
                                               : ConditionWords::dataBlock(conditions[group]))
                                        : tr("未知"));
    }
    if (!m_field) {
        m_bytes->setText(tr("控制字节未知：先读卡或打开文件"));
        m_risk->clear();
        return;
    }
    m_bytes->setText(tr("控制字节（6–9）：%1").arg(hexOfField(*m_field)));
    const QString permanent = permanence(*m_field);
    m_risk->setText(permanent.isEmpty() ? tr("可以再改") : tr("永久：%1").arg(permanent));
}

void SectorAccessPanel::choose(std::size_t group, int index)
{
    if (!m_field || index < 0) {
        return;
    }
    jobs::Conditions conditions = jobs::conditionsOf(*m_field);
    conditions[group] = mifare::AccessCondition(index);
    const jobs::AccessField field = jobs::accessFieldOf(conditions, (*m_field)[3]);
    const QString permanent = permanence(field);
    if (!permanent.isEmpty()) {
        const QString question =
            tr("扇区 %1：%2。\n写入卡后无法撤销。确定要这样设置吗？").arg(m_sector).arg(permanent);
        if (Prompts::ask(this, question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            fillChoices();
            return;
        }
    }
    m_field = field;
    fillChoices();
    emit accessChosen(m_sector, field, !permanent.isEmpty());
}

} // namespace ostrel
