// A sector's access conditions in words beside the map: per block group who may read, write,
// increment and decrement; for the trailer who reads and writes each key and the access bits.
// Choosing another of the eight conditions makes the new access bytes: they are always
// consistent, and a choice that freezes the trailer is marked and asks first, naming what
// becomes permanent (the jobs' trailer guard).
#pragma once

#include "ConditionChoice.h"

#include "jobs/CardImage.h"

#include <QWidget>

#include <array>

class QLabel;

namespace ostrel {

class SectorAccessPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::size_t kGroups = mifare::kBlocksPerSector;

    explicit SectorAccessPanel(QWidget* parent = nullptr);

    void showSector(const jobs::CardImage& image, std::size_t sector);
    std::size_t sector() const { return m_sector; }
    ConditionChoice* groupChoice(std::size_t group) const { return m_choices[group]; }

    // The confirmation's text for a choice of `field`, empty when it makes nothing permanent.
    static QString permanence(const jobs::AccessField& field);

signals:
    // The user chose conditions that give `field`; `permanent` when they confirmed a permanent
    // trailer.
    void accessChosen(std::size_t sector, const jobs::AccessField& field, bool permanent);

private:
    void choose(std::size_t group, int index);
    void fillChoices();
    QString groupName(std::size_t group) const;

    QLabel* m_title;
    std::array<QLabel*, kGroups> m_names{};
    std::array<ConditionChoice*, kGroups> m_choices{};
    std::array<QLabel*, kGroups> m_words{};
    QLabel* m_bytes;
    QLabel* m_risk;
    std::size_t m_sector = 0;
    mifare::Layout m_layout = mifare::kClassic1K;
    std::optional<jobs::AccessField> m_field;
};

} // namespace ostrel
