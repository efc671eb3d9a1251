// The workbench's magic-card menu, as ostrel-card's uid, wipe and lock: the card's kind told and
// block 0 read without writing, refused where the jobs refuse, then a question that says what
// will be written (Cancel the default), the job, and the card as the reader then sees it.
#include "WorkbenchWindow.h"

#include "CardMapModel.h"
#include "JobRunner.h"
#include "MagicJobs.h"
#include "Prompts.h"
#include "ReasonWords.h"
#include "UidDialog.h"
#include "WritePlanDialog.h"

#include "mifare/HexText.h"
#include "reader/zelqor.h"

#include <QMenu>
#include <QMenuBar>

namespace ostrel {
namespace {

QString blockText(const jobs::Block& block)
{
    return QString::fromStdString(mifare::hexOf(block));
}

} // namespace

void WorkbenchWindow::buildMagicMenu()
{
    m_magic = menuBar()->addMenu(tr("魔术卡(&M)"));
    m_magic->setAccessibleName(tr("魔术卡"));
    const auto add = [this](const QString& text, const QString& name,
                            void (WorkbenchWindow::*run)()) {
        QAction* action = m_magic->addAction(text, this, run);
        action->setObjectName(name);
        QString plain = text;
        action->setToolTip(plain.remove(QStringLiteral("&")));
    };
    add(tr("设置 UID(&U)…"), QStringLiteral("Set UID"), &WorkbenchWindow::setUid);
    add(tr("清空魔术卡(&W)…"), QStringLiteral("Wipe magic card"), &WorkbenchWindow::wipeMagic);
    add(tr("封存 UFUID(&L)…"), QStringLiteral("Lock UFUID"), &WorkbenchWindow::lockCard);
}

// Starts the check of the card; `then` follows with it, unless the card could not be checked.
void WorkbenchWindow::checkMagic(std::function<void(const MagicCheck&)> then)
{
    if (!readyForJob()) {
        return;
    }
    const CandidateKeys keys = candidates(m_model->image());
    auto check = std::make_shared<MagicCheck>();
    startJob([check, keys](JobContext& context) { *check = checkMagicCard(context, keys); },
             [this, check, then] {
                 if (!failedToStart(check->status)) {
                     then(*check);
                 }
             });
}

bool WorkbenchWindow::refused(const QString& what, const QStringList& refusals)
{
    if (refusals.isEmpty()) {
        return false;
    }
    say(tr("%1：被拒绝，什么都没写入：%2").arg(what, refusals.join(QStringLiteral("; "))));
    return true;
}

bool WorkbenchWindow::confirmed(const QString& what, const QString& text)
{
    if (Prompts::ask(this, text, QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel) ==
        QMessageBox::Yes) {
        return true;
    }
    say(tr("%1：已取消，什么都没写入").arg(what));
    return false;
}

void WorkbenchWindow::setUid()
{
    if (!readyForJob()) {
        return;
    }
    UidDialog dialog(this);
    if (Prompts::run(dialog) != QDialog::Accepted || !dialog.uid()) {
        return;
    }
    const mifare::CardUid uid = *dialog.uid();
    checkMagic([this, uid](const MagicCheck& check) { confirmUid(check, uid); });
}

void WorkbenchWindow::confirmUid(const MagicCheck& check, const mifare::CardUid& uid)
{
    const QString what = tr("设置 UID");
    jobs::Block block0{};
    if (refused(what, uidRefusals(check, uid, block0))) {
        return;
    }
    const std::vector<std::uint8_t> wanted(uid.bytes().begin(), uid.bytes().end());
    const QString text =
        tr("把这张卡的 UID 从 %1 改为 %2。\n%3\n块 0 的新内容：%4\n写入吗？")
            .arg(uidText(check.facts.uid), uidText(wanted),
                 kindWords(check.probe) + QStringLiteral("\n") + block0Way(check.probe),
                 blockText(block0));
    if (!confirmed(what, text)) {
        return;
    }
    const CandidateKeys keys = candidates(m_model->image());
    auto outcome = std::make_shared<UidOutcome>();
    startJob(
        [outcome, check, uid, keys](JobContext& context) {
            *outcome = changeUidAndReadBack(context, check, uid, keys);
        },
        [this, outcome, keys, wanted] { uidChanged(*outcome, wanted, keys); });
}

void WorkbenchWindow::uidChanged(const UidOutcome& outcome, const std::vector<std::uint8_t>& wanted,
                                 const CandidateKeys& keys)
{
    if (failedToStart(outcome.status)) {
        return;
    }
    if (!outcome.readBack.image.empty()) {
        readDone(outcome.readBack, keys);
    }
    const jobs::UidChange& change = outcome.change;
    using jobs::Block0Outcome;
    QString summary;
    if (!change.refusal.empty()) {
        summary = tr("被拒绝，什么都没写入：%1").arg(QString::fromStdString(change.refusal));
    } else if (change.outcome == Block0Outcome::Refused) {
        summary =
            tr("UID 未改变：%1")
                .arg(ReasonWords::of(jobs::reasonOf(
                    outcome.backdoorUnsupported ? jobs::ReasonCode::GenuineOrGen1WithoutBackdoor
                                                : jobs::ReasonCode::GenuineBlock0)));
    } else if (change.outcome != Block0Outcome::Written) {
        summary = tr("UID 未改变：%1").arg(statusWords(change.status));
    } else if (change.seen.status != ZELQOR_OK) {
        summary = tr("块 0 已写入，但再次寻卡失败（%1）：读卡器看不到 UID 已改变")
                      .arg(statusWords(change.seen.status));
    } else if (change.seen.matches) {
        summary =
            tr("块 0 已写入；再次寻卡，读卡器现在看到的 UID：%1").arg(uidText(change.seen.uid));
    } else {
        summary = tr("块 0 已写入，但再次寻卡时读卡器看到的 UID 是 %1，不是 %2")
                      .arg(uidText(change.seen.uid), uidText(wanted));
    }
    say(tr("设置 UID：%1").arg(summary));
}

void WorkbenchWindow::wipeMagic()
{
    checkMagic([this](const MagicCheck& check) { confirmWipe(check); });
}

void WorkbenchWindow::confirmWipe(const MagicCheck& check)
{
    const QString what = tr("清空魔术卡");
    if (!jobs::isGen1(check.probe.kind)) {
        // Keys needed, block 0 kept: what Format does, with its plan shown before writing.
        if (confirmed(what, tr("%1\n这张卡没有 gen1 后门：以普通格式化清空，需要各扇区的密钥；"
                               "每块数据和密钥都恢复出厂状态，块 0 保持不变。\n继续吗？")
                                .arg(kindWords(check.probe)))) {
            planAndWrite(jobs::factoryImage(), what);
        }
        return;
    }
    const QString way = check.probe.kind == jobs::MagicKind::Gen1a
                            ? tr("先用卡自己的清空命令，再经 gen1 后门写入出厂扇区尾块")
                            : tr("经 gen1 后门逐块写入出厂状态");
    const QString text =
        tr("%1\n清空方式：%2。\n除块 0 外，每块的数据和密钥都恢复出厂状态（数据全 0，密钥 "
           "FFFFFFFFFFFF），原有内容无法恢复。\n清空吗？")
            .arg(kindWords(check.probe), way);
    if (!confirmed(what, text)) {
        return;
    }
    const CandidateKeys keys = candidates(jobs::factoryImage());
    auto outcome = std::make_shared<WipeOutcome>();
    startJob([outcome, check,
              keys](JobContext& context) { *outcome = wipeAndReadBack(context, check, keys); },
             [this, outcome, keys] { wiped(*outcome, keys); });
}

void WorkbenchWindow::wiped(const WipeOutcome& outcome, const CandidateKeys& keys)
{
    if (failedToStart(outcome.status)) {
        return;
    }
    if (!outcome.readBack.image.empty()) {
        readDone(outcome.readBack, keys);
    }
    const QString summary = tr("清空魔术卡：%1").arg(writeSummary(outcome.report));
    say(summary);
    WriteReportDialog dialog(outcome.report, summary, this);
    dialog.setWindowTitle(tr("清空魔术卡：报告"));
    Prompts::run(dialog);
}

void WorkbenchWindow::lockCard()
{
    checkMagic([this](const MagicCheck& check) { confirmLock(check); });
}

void WorkbenchWindow::confirmLock(const MagicCheck& check)
{
    const QString what = tr("封存 UFUID");
    if (refused(what, lockRefusals(check))) {
        return;
    }
    const QString text = tr("封存是永久的，无法撤销：UID 为 %1 的这张卡，块 0 从此再也不能改变，"
                            "也不再回应 gen1 后门。\n%2\n确定永久封存这张卡吗？")
                             .arg(uidText(check.facts.uid), kindWords(check.probe));
    if (!confirmed(what, text)) {
        return;
    }
    const CandidateKeys keys = candidates(m_model->image());
    auto outcome = std::make_shared<LockOutcome>();
    startJob([outcome, check,
              keys](JobContext& context) { *outcome = lockAndReadBack(context, check, keys); },
             [this, outcome, keys] { locked(*outcome, keys); });
}

void WorkbenchWindow::locked(const LockOutcome& outcome, const CandidateKeys& keys)
{
    if (failedToStart(outcome.status)) {
        return;
    }
    if (!outcome.readBack.image.empty()) {
        readDone(outcome.readBack, keys);
    }
    const jobs::LockRun& run = outcome.run;
    QString summary;
    if (!run.refusal.empty()) {
        summary = tr("被拒绝，什么都没写入：%1").arg(QString::fromStdString(run.refusal));
    } else if (run.status == ZELQOR_ERR_ACCESS_DENIED) {
        summary = tr("未封存：卡拒绝了封存（是 gen1a，没有可封存的）");
    } else if (run.status != ZELQOR_OK) {
        summary = tr("未封存：%1").arg(statusWords(run.status));
    } else if (!run.locked) {
        summary = tr("未封存：卡接受了封存，但仍回应 gen1 后门（是 gen1a，没有可封存的）");
    } else {
        summary = tr("已封存：卡不再回应 gen1 后门，块 0 永久固定");
    }
    say(tr("封存 UFUID：%1").arg(summary));
}

} // namespace ostrel
