<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Application</name>
    <message>
        <source>Ostrel(QZ)读卡器程序</source>
        <translation>Ostrel(QZ) Card Reader</translation>
    </message>
</context>
<context>
    <name>QWidgetTextControl</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Select All</translation>
    </message>
</context>
<context>
    <name>ostrel::ByteDelegate</name>
    <message>
        <source>字节</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>Text</translation>
    </message>
</context>
<context>
    <name>ostrel::CardJobs</name>
    <message>
        <source>%1 / %2 字节已知</source>
        <translation>%1 of %2 bytes known</translation>
    </message>
    <message>
        <source>密钥与读取</source>
        <translation>keys and read</translation>
    </message>
    <message>
        <source>写入与校验</source>
        <translation>write and verify</translation>
    </message>
    <message>
        <source>已停止，未保存</source>
        <translation>Stopped, not saved</translation>
    </message>
    <message>
        <source>；中断：%1</source>
        <translation>; cut off: %1</translation>
    </message>
</context>
<context>
    <name>ostrel::CardMapModel</name>
    <message>
        <source>尾块：密钥A%1，密钥B%2</source>
        <translation>Trailer: Key A %1, Key B %2</translation>
    </message>
    <message>
        <source>已知</source>
        <translation>known</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>厂商块：UID %1</source>
        <translation>Manufacturer block: UID %1</translation>
    </message>
    <message>
        <source>厂商块</source>
        <translation>Manufacturer block</translation>
    </message>
    <message>
        <source>值块：%1（地址 %2）</source>
        <translation>Value block: %1 (address %2)</translation>
    </message>
    <message>
        <source>（已改）</source>
        <translation> (changed)</translation>
    </message>
    <message>
        <source>（未知）</source>
        <translation> (unknown)</translation>
    </message>
    <message>
        <source>块%1 字节%2：%3%4</source>
        <translation>Block %1 byte %2: %3%4</translation>
    </message>
    <message>
        <source>扇区</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>块</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>文本 (Latin-1)</source>
        <translation>Text (Latin-1)</translation>
    </message>
    <message>
        <source>文本 (GBK)</source>
        <translation>Text (GBK)</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>块%1 字节%2</source>
        <translation>Block %1 byte %2</translation>
    </message>
    <message>
        <source>块%1 文本</source>
        <translation>Block %1 text</translation>
    </message>
    <message>
        <source>密钥</source>
        <translation>Keys</translation>
    </message>
</context>
<context>
    <name>ostrel::CloneJob</name>
    <message>
        <source>写入与校验</source>
        <translation>write and verify</translation>
    </message>
    <message>
        <source>文件里没有完整的块 0</source>
        <translation>the file does not hold the whole of block 0</translation>
    </message>
    <message>
        <source>文件是 %1，卡是 %2</source>
        <translation>the file is of a %1, the card a %2</translation>
    </message>
    <message>
        <source>目标卡：%1（%2）</source>
        <translation>Target card: %1 (%2)</translation>
    </message>
    <message>
        <source>经 gen1 后门写入，不需要密钥</source>
        <translation>through the gen1 backdoor, no key needed</translation>
    </message>
    <message>
        <source>其余块写完后以普通写入写块 0；正品卡会拒绝，块 0 不变</source>
        <translation>by an ordinary write after the other blocks; a genuine card refuses it and keeps its block 0</translation>
    </message>
    <message>
        <source>经后门写入</source>
        <translation>backdoor write</translation>
    </message>
    <message>
        <source>经后门校验</source>
        <translation>backdoor check</translation>
    </message>
</context>
<context>
    <name>ostrel::ConditionWords</name>
    <message>
        <source>从不</source>
        <translation>never</translation>
    </message>
    <message>
        <source>读 %1，写 %2，加值 %3，减值/传送/恢复 %4</source>
        <translation>read %1, write %2, increment %3, decrement/transfer/restore %4</translation>
    </message>
    <message>
        <source>密钥A：读 %1，写 %2；控制位：读 %3，写 %4；密钥B：读 %5，写 %6</source>
        <translation>Key A: read %1, write %2; access bits: read %3, write %4; Key B: read %5, write %6</translation>
    </message>
</context>
<context>
    <name>ostrel::EachCardPanel</name>
    <message>
        <source>文件夹：未选</source>
        <translation>Folder: none chosen</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>UID</source>
        <translation>UID</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>已完成的卡</source>
        <translation>Cards done</translation>
    </message>
    <message>
        <source>文件夹：%1</source>
        <translation>Folder: %1</translation>
    </message>
</context>
<context>
    <name>ostrel::KeyPanel</name>
    <message>
        <source>扇区</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>密钥A</source>
        <translation>Key A</translation>
    </message>
    <message>
        <source>来源</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>密钥B</source>
        <translation>Key B</translation>
    </message>
    <message>
        <source>密钥表</source>
        <translation>Key map</translation>
    </message>
    <message>
        <source>查找密钥所用的密钥文件：</source>
        <translation>Key files Find keys uses:</translation>
    </message>
    <message>
        <source>密钥文件</source>
        <translation>Key files</translation>
    </message>
    <message>
        <source>添加密钥文件…</source>
        <translation>Add key file…</translation>
    </message>
    <message>
        <source>移除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>内置密钥（%1 个）</source>
        <translation>Built-in keys (%1)</translation>
    </message>
    <message>
        <source>添加密钥文件</source>
        <translation>Add a key file</translation>
    </message>
    <message>
        <source>映像</source>
        <translation>image</translation>
    </message>
    <message>
        <source>已找到</source>
        <translation>found</translation>
    </message>
</context>
<context>
    <name>ostrel::MagicJobs</name>
    <message>
        <source>块 0 读不出：%1</source>
        <translation>block 0 could not be read: %1</translation>
    </message>
    <message>
        <source>卡的 UID 是 %1 字节，新的是 %2 字节</source>
        <translation>the card holds a UID of %1 bytes, the new one has %2</translation>
    </message>
    <message>
        <source>不是 UFUID：卡不回应 gen1 后门（%1）</source>
        <translation>not a UFUID: the card does not answer the gen1 backdoor (%1)</translation>
    </message>
</context>
<context>
    <name>ostrel::ReasonWords</name>
    <message>
        <source>密钥A</source>
        <translation>Key A</translation>
    </message>
    <message>
        <source>密钥B</source>
        <translation>Key B</translation>
    </message>
    <message>
        <source>控制位</source>
        <translation>access bits</translation>
    </message>
    <message>
        <source>新的%1</source>
        <translation>new %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>块 %1（扇区 %2 的尾块）：控制字节 %3：%4</source>
        <translation>block %1 (trailer of sector %2): access bytes %3: %4</translation>
    </message>
    <message>
        <source>；要写入它，请在该扇区的访问条件里选择这一条件并确认</source>
        <translation>; to write it, choose this condition in the sector&apos;s access conditions and confirm it</translation>
    </message>
    <message>
        <source>没有已知密钥能打开扇区 %1</source>
        <translation>no known key opens sector %1</translation>
    </message>
    <message>
        <source>拒绝：%1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>用%1</source>
        <translation>with %1</translation>
    </message>
    <message>
        <source>用%1：%2</source>
        <translation>with %1: %2</translation>
    </message>
    <message>
        <source>卡的控制位不允许任何已知密钥写入%1</source>
        <translation>the card&apos;s access bits let no known key write %1</translation>
    </message>
    <message>
        <source>在新尾块之后，用它的%1</source>
        <translation>after the new trailer, with its %1</translation>
    </message>
    <message>
        <source>文件是 %1，卡是 %2</source>
        <translation>the file holds a %1, the card is a %2</translation>
    </message>
    <message>
        <source>新的密钥B打不开扇区（%1）</source>
        <translation>the new Key B does not open the sector (%1)</translation>
    </message>
    <message>
        <source>新的密钥A打不开扇区（%1）</source>
        <translation>the new Key A does not open the sector (%1)</translation>
    </message>
    <message>
        <source>用新的密钥A读不回尾块（%1）</source>
        <translation>the trailer cannot be read back with the new Key A (%1)</translation>
    </message>
    <message>
        <source>块 0 的 UID 以 88 开头，这是级联标记，没有 UID 以它开头</source>
        <translation>block 0&apos;s UID starts with 88, the cascade tag, which no UID starts with</translation>
    </message>
    <message>
        <source>块 0 的 BCC（字节 4）不是其 UID 的校验字节</source>
        <translation>block 0&apos;s BCC (byte 4) is not the check byte of its UID</translation>
    </message>
    <message>
        <source>块 0 里没有卡能应答的 UID</source>
        <translation>block 0 holds no UID a card can answer with</translation>
    </message>
    <message>
        <source>块 0 的 SAK %1 不是 %2 的（%3）</source>
        <translation>block 0&apos;s SAK %1 is not a %2&apos;s (%3)</translation>
    </message>
    <message>
        <source>块 0 的 ATQA 不是 %1 的</source>
        <translation>block 0&apos;s ATQA is not a %1&apos;s</translation>
    </message>
    <message>
        <source>正品卡：块 0 不能更改</source>
        <translation>a genuine card: block 0 cannot be changed</translation>
    </message>
    <message>
        <source>这个读卡器不能发送 gen1 后门命令；gen2 卡在任何读卡器上都能用</source>
        <translation>this reader cannot send the gen1 backdoor command; gen2 cards work on any reader</translation>
    </message>
    <message>
        <source>%1；也可能是 gen1 卡，而%2</source>
        <translation>%1; or a gen1 card, and %2</translation>
    </message>
    <message>
        <source>没有密钥能打开扇区 0</source>
        <translation>no key opens sector 0</translation>
    </message>
    <message>
        <source>卡没有保留它</source>
        <translation>the card did not keep it</translation>
    </message>
    <message>
        <source>写入前已拒绝</source>
        <translation>refused before writing</translation>
    </message>
    <message>
        <source>读回的字节不同</source>
        <translation>read back otherwise</translation>
    </message>
    <message>
        <source>文件里只知道一部分</source>
        <translation>partly unknown in the file</translation>
    </message>
    <message>
        <source>文件里未知</source>
        <translation>unknown in the file</translation>
    </message>
    <message>
        <source>块 0 从不写入</source>
        <translation>block 0 is never written</translation>
    </message>
    <message>
        <source>卡的控制位不允许任何已知密钥写这一块</source>
        <translation>the card&apos;s access bits let no known key write this block</translation>
    </message>
    <message>
        <source>未到达：运行被中断</source>
        <translation>not reached: the run was cut off</translation>
    </message>
    <message>
        <source>未到达：运行已停止</source>
        <translation>not reached: the run was stopped</translation>
    </message>
    <message>
        <source>保留：允许写它的新尾块没有写入</source>
        <translation>kept: the new trailer that lets it be written was not written</translation>
    </message>
    <message>
        <source>保留：本扇区有数据块失败，所以密钥保持原样</source>
        <translation>kept: a data block of this sector failed, so its keys stay as they are</translation>
    </message>
    <message>
        <source>卡里的控制位或密钥B与写入的不同</source>
        <translation>the card holds other access bits or another Key B than written</translation>
    </message>
    <message>
        <source>已在新的会话中用新的密钥A读回</source>
        <translation>read back in a new session with the new Key A</translation>
    </message>
    <message>
        <source>现在旧密钥或新密钥都可能打开该扇区</source>
        <translation>the old or the new keys may open the sector now</translation>
    </message>
    <message>
        <source>计划被拒绝</source>
        <translation>the plan was refused</translation>
    </message>
    <message>
        <source>演练</source>
        <translation>a dry run</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>成功</source>
        <translation>success</translation>
    </message>
    <message>
        <source>未连接</source>
        <translation>not connected</translation>
    </message>
    <message>
        <source>无卡</source>
        <translation>no card</translation>
    </message>
    <message>
        <source>认证失败</source>
        <translation>authentication failed</translation>
    </message>
    <message>
        <source>卡拒绝访问</source>
        <translation>access refused</translation>
    </message>
    <message>
        <source>不是值块</source>
        <translation>not a value block</translation>
    </message>
    <message>
        <source>参数有误</source>
        <translation>bad argument</translation>
    </message>
    <message>
        <source>通信错误</source>
        <translation>I/O error</translation>
    </message>
    <message>
        <source>不支持</source>
        <translation>not supported</translation>
    </message>
    <message>
        <source>值溢出</source>
        <translation>value overflow</translation>
    </message>
    <message>
        <source>没有硬件后端</source>
        <translation>no hardware backend</translation>
    </message>
    <message>
        <source>模拟器设置有误</source>
        <translation>bad simulator setting</translation>
    </message>
    <message>
        <source>通信超时</source>
        <translation>link time-out</translation>
    </message>
    <message>
        <source>不是 MIFARE Classic 1K 卡</source>
        <translation>not a MIFARE Classic 1K card</translation>
    </message>
    <message>
        <source>写入未通过校验</source>
        <translation>write not verified</translation>
    </message>
    <message>
        <source>没有读卡器设备</source>
        <translation>no reader device</translation>
    </message>
    <message>
        <source>不是 MIFARE Classic 1K、4K 或 Mini 卡</source>
        <translation>not a MIFARE Classic 1K, 4K or Mini card</translation>
    </message>
    <message>
        <source>未知状态（%1）</source>
        <translation>unknown status (%1)</translation>
    </message>
    <message>
        <source>正品卡</source>
        <translation>genuine</translation>
    </message>
    <message>
        <source>未测试</source>
        <translation>not tested</translation>
    </message>
    <message>
        <source>gen1a 魔术卡（或尚未锁定的 UFUID）：应答 gen1 后门，块 0 不需要密钥即可写入</source>
        <translation>gen1a magic card (or a UFUID not yet locked): answers the gen1 backdoor, block 0 writable without keys</translation>
    </message>
    <message>
        <source>gen1b 魔术卡：应答 gen1 后门的第一条命令，块 0 不需要密钥即可写入</source>
        <translation>gen1b magic card: answers the gen1 backdoor&apos;s first command, block 0 writable without keys</translation>
    </message>
    <message>
        <source>gen2 魔术卡（或 FUID，这次用掉了它唯一的一次写入）：块 0 接受了普通写入</source>
        <translation>gen2 magic card (or an FUID, whose one write this used): block 0 took an ordinary write</translation>
    </message>
    <message>
        <source>gen2 魔术卡：应答 RATS（ATS %1），块 0 可用普通写入</source>
        <translation>gen2 magic card: answers RATS (ATS %1), block 0 writable by an ordinary write</translation>
    </message>
    <message>
        <source>尚未写过的 FUID 魔术卡（UID AA55C396）：块 0 可普通写入一次</source>
        <translation>FUID magic card not yet written (UID AA55C396): block 0 takes one ordinary write</translation>
    </message>
    <message>
        <source>%1（或已写过的 FUID）</source>
        <translation>%1 (or an FUID already written)</translation>
    </message>
    <message>
        <source>没有 gen1 后门，也不应答 RATS：正品卡、gen2 或 FUID；块 0 未测试</source>
        <translation>no gen1 backdoor, no RATS answer: a genuine card, a gen2 or an FUID; block 0 not tested</translation>
    </message>
</context>
<context>
    <name>ostrel::SectorAccessPanel</name>
    <message>
        <source>扇区</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>控制字节</source>
        <translation>Access bytes</translation>
    </message>
    <message>
        <source>风险</source>
        <translation>Risk</translation>
    </message>
    <message>
        <source>尾块 %1</source>
        <translation>Trailer %1</translation>
    </message>
    <message>
        <source>块 %1</source>
        <translation>Block %1</translation>
    </message>
    <message>
        <source>块 %1–%2</source>
        <translation>Blocks %1–%2</translation>
    </message>
    <message>
        <source>控制字节不一致，扇区将永久锁死</source>
        <translation>the access bytes are inconsistent: the sector locks for good</translation>
    </message>
    <message>
        <source>控制位将永久不能再改</source>
        <translation>the access bits can never be changed again</translation>
    </message>
    <message>
        <source>密钥A将永久不能再改</source>
        <translation>Key A can never be changed again</translation>
    </message>
    <message>
        <source>密钥B将永久不能再改</source>
        <translation>Key B can never be changed again</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>扇区 %1 的访问条件</source>
        <translation>Access conditions of sector %1</translation>
    </message>
    <message>
        <source>  ［永久］</source>
        <translation>  [permanent]</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>控制字节未知：先读卡或打开文件</source>
        <translation>Access bytes unknown: read the card or open a file first</translation>
    </message>
    <message>
        <source>控制字节（6–9）：%1</source>
        <translation>Access bytes (6–9): %1</translation>
    </message>
    <message>
        <source>可以再改</source>
        <translation>Can be changed again</translation>
    </message>
    <message>
        <source>永久：%1</source>
        <translation>Permanent: %1</translation>
    </message>
    <message>
        <source>扇区 %1：%2。
写入卡后无法撤销。确定要这样设置吗？</source>
        <translation>Sector %1: %2.
Once written to the card this cannot be undone. Set it so?</translation>
    </message>
</context>
<context>
    <name>ostrel::TKeyOptionForm</name>
    <message>
        <source>密码设置</source>
        <translation>Key settings</translation>
    </message>
    <message>
        <source>下载密码</source>
        <translation>Download keys</translation>
    </message>
    <message>
        <source>扇区</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>密码类型：</source>
        <translation>Key type:</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>修改卡密码</source>
        <translation>Change card keys</translation>
    </message>
    <message>
        <source>控制字符串</source>
        <translation>Control string</translation>
    </message>
    <message>
        <source>校验方式：</source>
        <translation>Verify by:</translation>
    </message>
    <message>
        <source>用KEYA校验</source>
        <translation>Stored KEYA</translation>
    </message>
    <message>
        <source>用KEYB校验</source>
        <translation>Stored KEYB</translation>
    </message>
    <message>
        <source>直接校验KEYA</source>
        <translation>Typed KEYA</translation>
    </message>
    <message>
        <source>直接校验KEYB</source>
        <translation>Typed KEYB</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>修改</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>扇区%1</source>
        <translation>Sector %1</translation>
    </message>
    <message>
        <source>请输入正确的密码字符串！</source>
        <translation>Please enter a correct key string!</translation>
    </message>
    <message>
        <source>请输入正确的控制字符串！</source>
        <translation>Please enter a correct control string!</translation>
    </message>
    <message>
        <source>扇区%1：密码下载失败！</source>
        <translation>Sector %1: key download failed!</translation>
    </message>
    <message>
        <source>扇区%1：密码校验失败！</source>
        <translation>Sector %1: key verification failed!</translation>
    </message>
    <message>
        <source>扇区%1：控制字符串写入失败！</source>
        <translation>Sector %1: control string write failed!</translation>
    </message>
</context>
<context>
    <name>ostrel::TMainForm</name>
    <message>
        <source>Ostrel(QZ)读卡器程序</source>
        <translation>Ostrel(QZ) Card Reader</translation>
    </message>
    <message>
        <source>设备操作</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>产品信息</source>
        <translation>Product information</translation>
    </message>
    <message>
        <source>软件版本号：</source>
        <translation>Software:</translation>
    </message>
    <message>
        <source>硬件版本号：</source>
        <translation>Hardware:</translation>
    </message>
    <message>
        <source>卡片序列号：</source>
        <translation>Card serial:</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port settings</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>Baud rate:</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>其它设置</source>
        <translation>Other settings</translation>
    </message>
    <message>
        <source>寻卡方式：</source>
        <translation>Find mode:</translation>
    </message>
    <message>
        <source>空闲卡</source>
        <translation>Idle cards</translation>
    </message>
    <message>
        <source>所有卡</source>
        <translation>All cards</translation>
    </message>
    <message>
        <source>连接超时：</source>
        <translation>Time-out:</translation>
    </message>
    <message>
        <source>毫秒</source>
        <translation>ms</translation>
    </message>
    <message>
        <source>寻卡</source>
        <translation>Find card</translation>
    </message>
    <message>
        <source>防撞</source>
        <translation>Anticollision</translation>
    </message>
    <message>
        <source>选择</source>
        <translation>Select</translation>
    </message>
    <message>
        <source>终止</source>
        <translation>Halt</translation>
    </message>
    <message>
        <source>数据操作</source>
        <translation>Data blocks</translation>
    </message>
    <message>
        <source>扇区</source>
        <translation>Sector</translation>
    </message>
    <message>
        <source>扇区0</source>
        <translation>Sector 0</translation>
    </message>
    <message>
        <source>扇区1</source>
        <translation>Sector 1</translation>
    </message>
    <message>
        <source>扇区2</source>
        <translation>Sector 2</translation>
    </message>
    <message>
        <source>扇区3</source>
        <translation>Sector 3</translation>
    </message>
    <message>
        <source>扇区4</source>
        <translation>Sector 4</translation>
    </message>
    <message>
        <source>扇区5</source>
        <translation>Sector 5</translation>
    </message>
    <message>
        <source>扇区6</source>
        <translation>Sector 6</translation>
    </message>
    <message>
        <source>扇区7</source>
        <translation>Sector 7</translation>
    </message>
    <message>
        <source>扇区8</source>
        <translation>Sector 8</translation>
    </message>
    <message>
        <source>扇区9</source>
        <translation>Sector 9</translation>
    </message>
    <message>
        <source>扇区10</source>
        <translation>Sector 10</translation>
    </message>
    <message>
        <source>扇区11</source>
        <translation>Sector 11</translation>
    </message>
    <message>
        <source>扇区12</source>
        <translation>Sector 12</translation>
    </message>
    <message>
        <source>扇区13</source>
        <translation>Sector 13</translation>
    </message>
    <message>
        <source>扇区14</source>
        <translation>Sector 14</translation>
    </message>
    <message>
        <source>扇区15</source>
        <translation>Sector 15</translation>
    </message>
    <message>
        <source>块</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>块0</source>
        <translation>Blk 0</translation>
    </message>
    <message>
        <source>块1</source>
        <translation>Blk 1</translation>
    </message>
    <message>
        <source>块2</source>
        <translation>Blk 2</translation>
    </message>
    <message>
        <source>块3</source>
        <translation>Blk 3</translation>
    </message>
    <message>
        <source>读操作</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>写操作</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>初始化</source>
        <translation>Initialise</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>校验方式：</source>
        <translation>Verify by:</translation>
    </message>
    <message>
        <source>用KEYA校验</source>
        <translation>Stored KEYA</translation>
    </message>
    <message>
        <source>用KEYB校验</source>
        <translation>Stored KEYB</translation>
    </message>
    <message>
        <source>直接校验KEYA</source>
        <translation>Typed KEYA</translation>
    </message>
    <message>
        <source>直接校验KEYB</source>
        <translation>Typed KEYB</translation>
    </message>
    <message>
        <source>密码：</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>启用块3写操作</source>
        <translation>Write block 3</translation>
    </message>
    <message>
        <source>块值操作</source>
        <translation>Value blocks</translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>加值</source>
        <translation>Increase</translation>
    </message>
    <message>
        <source>减值</source>
        <translation>Decrease</translation>
    </message>
    <message>
        <source>操作值：</source>
        <translation>Value:</translation>
    </message>
    <message>
        <source>读写测试</source>
        <translation>Read/write test</translation>
    </message>
    <message>
        <source>函数测试</source>
        <translation>Function test</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>密码(&amp;P)</source>
        <translation>&amp;Keys</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>退出(&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>下载密码(&amp;L)</source>
        <translation>Down&amp;load keys</translation>
    </message>
    <message>
        <source>修改卡密码(&amp;C)</source>
        <translation>&amp;Change card keys</translation>
    </message>
    <message>
        <source>关于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>Ostrel(QZ)读卡器程序：通过 libzelqor 连接读卡器</source>
        <translation>Ostrel(QZ) Card Reader: connects to the reader through libzelqor</translation>
    </message>
    <message>
        <source>Ostrel(QZ)读卡器程序 V1.0</source>
        <translation>Ostrel(QZ) Card Reader V1.0</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>请输入正确的操作值！</source>
        <translation>Please enter a correct operation value!</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>串口连接成功！</source>
        <translation>Serial port connected!</translation>
    </message>
    <message>
        <source>串口连接失败！</source>
        <translation>Serial port connection failed!</translation>
    </message>
    <message>
        <source>串口断开成功！</source>
        <translation>Serial port disconnected!</translation>
    </message>
    <message>
        <source>寻卡操作成功！</source>
        <translation>Card request succeeded!</translation>
    </message>
    <message>
        <source>寻卡操作失败！</source>
        <translation>Card request failed!</translation>
    </message>
    <message>
        <source>防冲撞操作成功！</source>
        <translation>Anticollision succeeded!</translation>
    </message>
    <message>
        <source>防冲撞操作失败！</source>
        <translation>Anticollision failed!</translation>
    </message>
    <message>
        <source>选择卡操作成功！</source>
        <translation>Card select succeeded!</translation>
    </message>
    <message>
        <source>选择卡操作失败！</source>
        <translation>Card select failed!</translation>
    </message>
    <message>
        <source>中止卡操作成功！</source>
        <translation>Card halt succeeded!</translation>
    </message>
    <message>
        <source>中止卡操作失败！</source>
        <translation>Card halt failed!</translation>
    </message>
    <message>
        <source>读卡操作成功！</source>
        <translation>Card read succeeded!</translation>
    </message>
    <message>
        <source>读卡操作失败！</source>
        <translation>Card read failed!</translation>
    </message>
    <message>
        <source>写卡操作成功！</source>
        <translation>Card write succeeded!</translation>
    </message>
    <message>
        <source>写卡操作失败！</source>
        <translation>Card write failed!</translation>
    </message>
    <message>
        <source>初始化卡操作成功！</source>
        <translation>Card initialisation succeeded!</translation>
    </message>
    <message>
        <source>初始化卡操作失败！</source>
        <translation>Card initialisation failed!</translation>
    </message>
    <message>
        <source>块值读出操作成功！</source>
        <translation>Value read succeeded!</translation>
    </message>
    <message>
        <source>块值读出操作失败！</source>
        <translation>Value read failed!</translation>
    </message>
    <message>
        <source>加值操作成功！</source>
        <translation>Increment succeeded!</translation>
    </message>
    <message>
        <source>加值操作失败！</source>
        <translation>Increment failed!</translation>
    </message>
    <message>
        <source>减值操作成功！</source>
        <translation>Decrement succeeded!</translation>
    </message>
    <message>
        <source>减值操作失败！</source>
        <translation>Decrement failed!</translation>
    </message>
    <message>
        <source>初始化值操作成功！</source>
        <translation>Value initialisation succeeded!</translation>
    </message>
    <message>
        <source>初始化值操作失败！</source>
        <translation>Value initialisation failed!</translation>
    </message>
    <message>
        <source>扇区%1：密码校验失败！</source>
        <translation>Sector %1: key verification failed!</translation>
    </message>
    <message>
        <source>块%1：</source>
        <translation>Block %1: </translation>
    </message>
    <message>
        <source>整卡(&amp;C)</source>
        <translation>&amp;Card</translation>
    </message>
    <message>
        <source>整卡工作台(&amp;W)…</source>
        <translation>Card &amp;workbench…</translation>
    </message>
    <message>
        <source>读卡器正忙：整卡工作台的任务进行中</source>
        <translation>Reader busy: a job of the card workbench is running</translation>
    </message>
</context>
<context>
    <name>ostrel::UidDialog</name>
    <message>
        <source>设置 UID</source>
        <translation>Set UID</translation>
    </message>
    <message>
        <source>新的 UID</source>
        <translation>New UID</translation>
    </message>
    <message>
        <source>BCC</source>
        <translation>BCC</translation>
    </message>
    <message>
        <source>新的 UID（8 或 14 位十六进制）：</source>
        <translation>New UID (8 or 14 hex digits):</translation>
    </message>
    <message>
        <source>BCC：</source>
        <translation>BCC:</translation>
    </message>
    <message>
        <source>SAK、ATQA 和块 0 的其余字节保持不变。</source>
        <translation>SAK, ATQA and the rest of block 0 stay as they are.</translation>
    </message>
    <message>
        <source>4 字节的 UID 不能以 88 开头</source>
        <translation>A 4-byte UID cannot start with 88</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
</context>
<context>
    <name>ostrel::WorkbenchWindow</name>
    <message>
        <source>已打开 %1：%2，已知 %3/%4 字节</source>
        <translation>Opened %1: %2, %3 of %4 bytes known</translation>
    </message>
    <message>
        <source>无法打开：%1</source>
        <translation>Cannot open: %1</translation>
    </message>
    <message>
        <source>已保存 %1</source>
        <translation>Saved %1</translation>
    </message>
    <message>
        <source>无法保存：%1</source>
        <translation>Cannot save: %1</translation>
    </message>
    <message>
        <source>与 %1 比较：%2 字节不同</source>
        <translation>Compared with %1: %2 bytes differ</translation>
    </message>
    <message>
        <source>无法比较：%1</source>
        <translation>Cannot compare: %1</translation>
    </message>
    <message>
        <source>打开卡片文件</source>
        <translation>Open a card file</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>与文件比较</source>
        <translation>Compare with a file</translation>
    </message>
    <message>
        <source>密钥文件有误：%1</source>
        <translation>Key file problem: %1</translation>
    </message>
    <message>
        <source>读卡器正忙：请等当前任务结束或取消它。</source>
        <translation>The reader is busy: wait for the job to end, or cancel it.</translation>
    </message>
    <message>
        <source>主窗口未连接读卡器：请先连接。</source>
        <translation>The main window has no reader connected: connect first.</translation>
    </message>
    <message>
        <source>任务进行中…</source>
        <translation>Job running…</translation>
    </message>
    <message>
        <source>读卡器：%1</source>
        <translation>Reader: %1</translation>
    </message>
    <message>
        <source>正在停止：到下一块为止…</source>
        <translation>Stopping at the next block…</translation>
    </message>
    <message>
        <source>已知 %1/%2 字节，找到 %3 个密钥</source>
        <translation>%1 of %2 bytes known, %3 keys found</translation>
    </message>
    <message>
        <source>已停止：</source>
        <translation>Stopped: </translation>
    </message>
    <message>
        <source>；其余部分未读</source>
        <translation>; the rest was not read</translation>
    </message>
    <message>
        <source>；中断：%1</source>
        <translation>; cut off: %1</translation>
    </message>
    <message>
        <source>读卡 %1：</source>
        <translation>Read card %1: </translation>
    </message>
    <message>
        <source>查找密钥：试了 %1 次，找到 %2 个密钥%3</source>
        <translation>Find keys: %1 tries, %2 keys found%3</translation>
    </message>
    <message>
        <source>；已停止</source>
        <translation>; stopped</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>格式化</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>%1：读卡时已停止，什么都没写入</source>
        <translation>%1: stopped while reading the card, nothing written</translation>
    </message>
    <message>
        <source>%1：计划</source>
        <translation>%1: plan</translation>
    </message>
    <message>
        <source>%1：计划被拒绝，什么都没写入</source>
        <translation>%1: the plan was refused, nothing written</translation>
    </message>
    <message>
        <source>%1：已取消，什么都没写入</source>
        <translation>%1: cancelled, nothing written</translation>
    </message>
    <message>
        <source>已写入并校验 %1 块，未变 %2 块，拒绝/跳过 %3 块，失败 %4 块，未到达 %5 块</source>
        <translation>%1 blocks written and verified, %2 unchanged, %3 refused or skipped, %4 failed, %5 not reached</translation>
    </message>
    <message>
        <source>；已停止：其余块未写入</source>
        <translation>; stopped: the remaining blocks were not written</translation>
    </message>
    <message>
        <source>每张卡保存到</source>
        <translation>Save each card into</translation>
    </message>
    <message>
        <source>逐卡：已停止，共 %1 张</source>
        <translation>Each card: stopped, %1 cards</translation>
    </message>
    <message>
        <source>逐卡：请把卡逐张放到读卡器上；按“逐卡”或“取消”停止。</source>
        <translation>Each card: put the cards on the reader one by one; “Each card” or “Cancel” stops.</translation>
    </message>
    <message>
        <source>读卡</source>
        <translation>Read card</translation>
    </message>
    <message>
        <source>查找密钥</source>
        <translation>Find keys</translation>
    </message>
    <message>
        <source>写入卡片</source>
        <translation>Write to card</translation>
    </message>
    <message>
        <source>克隆</source>
        <translation>Clone</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save as…</translation>
    </message>
    <message>
        <source>比较…</source>
        <translation>Compare…</translation>
    </message>
    <message>
        <source>逐卡</source>
        <translation>Each card</translation>
    </message>
    <message>
        <source>整卡工作台</source>
        <translation>Card workbench</translation>
    </message>
    <message>
        <source>卡片映射</source>
        <translation>Card map</translation>
    </message>
    <message>
        <source>侧栏</source>
        <translation>Side panel</translation>
    </message>
    <message>
        <source>访问条件</source>
        <translation>Access conditions</translation>
    </message>
    <message>
        <source>密钥</source>
        <translation>Keys</translation>
    </message>
    <message>
        <source>文本：</source>
        <translation>Text:</translation>
    </message>
    <message>
        <source>文本编码</source>
        <translation>Text encoding</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开(&amp;O)…</source>
        <translation>&amp;Open…</translation>
    </message>
    <message>
        <source>另存为(&amp;S)…</source>
        <translation>&amp;Save as…</translation>
    </message>
    <message>
        <source>比较(&amp;M)…</source>
        <translation>Co&amp;mpare…</translation>
    </message>
    <message>
        <source>最近的文件(&amp;R)</source>
        <translation>&amp;Recent files</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>撤销(&amp;U)</source>
        <translation>&amp;Undo</translation>
    </message>
    <message>
        <source>重做(&amp;R)</source>
        <translation>&amp;Redo</translation>
    </message>
    <message>
        <source>主窗口未连接读卡器。</source>
        <translation>The main window has no reader connected.</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>Connect</translation>
    </message>
    <message>
        <source>阶段</source>
        <translation>Stage</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>%1：%2/%3</source>
        <translation>%1: %2/%3</translation>
    </message>
    <message>
        <source>扇区%1 访问条件</source>
        <translation>Sector %1 access conditions</translation>
    </message>
    <message>
        <source>卡片映射有未保存的修改。先保存吗？</source>
        <translation>The card map has unsaved changes. Save them first?</translation>
    </message>
    <message>
        <source>没有读卡器可用。</source>
        <translation>No reader is available.</translation>
    </message>
    <message>
        <source>%1：计划被拒绝，什么都没写入：%2</source>
        <translation>%1: the plan was refused, nothing written: %2</translation>
    </message>
    <message>
        <source>克隆：%1</source>
        <translation>Clone: %1</translation>
    </message>
    <message>
        <source>；块 0 未写入：%1</source>
        <translation>; block 0 not written: %1</translation>
    </message>
    <message>
        <source>；再次寻卡失败：%1</source>
        <translation>; the card was not found again: %1</translation>
    </message>
    <message>
        <source>；读卡器现在看到的 UID：%1（与文件相同）</source>
        <translation>; the UID the reader now sees: %1 (the file&apos;s)</translation>
    </message>
    <message>
        <source>；读卡器现在看到的 UID：%1，不是文件的 %2</source>
        <translation>; the UID the reader now sees: %1, not the file&apos;s %2</translation>
    </message>
    <message>
        <source>克隆：报告</source>
        <translation>Clone: report</translation>
    </message>
    <message>
        <source>把打开的文件连同块 0 和 UID 写到可改 UID 的卡（魔术卡）上</source>
        <translation>Writes the open file, block 0 and UID included, onto a card whose UID can be changed (a magic card)</translation>
    </message>
    <message>
        <source>魔术卡(&amp;M)</source>
        <translation>&amp;Magic card</translation>
    </message>
    <message>
        <source>魔术卡</source>
        <translation>Magic card</translation>
    </message>
    <message>
        <source>设置 UID(&amp;U)…</source>
        <translation>Set &amp;UID…</translation>
    </message>
    <message>
        <source>清空魔术卡(&amp;W)…</source>
        <translation>&amp;Wipe magic card…</translation>
    </message>
    <message>
        <source>封存 UFUID(&amp;L)…</source>
        <translation>&amp;Lock UFUID…</translation>
    </message>
    <message>
        <source>%1：被拒绝，什么都没写入：%2</source>
        <translation>%1: refused, nothing written: %2</translation>
    </message>
    <message>
        <source>设置 UID</source>
        <translation>Set UID</translation>
    </message>
    <message>
        <source>把这张卡的 UID 从 %1 改为 %2。
%3
块 0 的新内容：%4
写入吗？</source>
        <translation>Change this card&apos;s UID from %1 to %2.
%3
New block 0: %4
Write it?</translation>
    </message>
    <message>
        <source>被拒绝，什么都没写入：%1</source>
        <translation>refused, nothing written: %1</translation>
    </message>
    <message>
        <source>UID 未改变：%1</source>
        <translation>UID not changed: %1</translation>
    </message>
    <message>
        <source>块 0 已写入，但再次寻卡失败（%1）：读卡器看不到 UID 已改变</source>
        <translation>block 0 written, but the card could not be found again (%1): the reader does not show the UID changed</translation>
    </message>
    <message>
        <source>块 0 已写入；再次寻卡，读卡器现在看到的 UID：%1</source>
        <translation>block 0 written; found again, the reader now sees UID %1</translation>
    </message>
    <message>
        <source>块 0 已写入，但再次寻卡时读卡器看到的 UID 是 %1，不是 %2</source>
        <translation>block 0 written, but found again the reader sees UID %1, not %2</translation>
    </message>
    <message>
        <source>设置 UID：%1</source>
        <translation>Set UID: %1</translation>
    </message>
    <message>
        <source>清空魔术卡</source>
        <translation>Wipe magic card</translation>
    </message>
    <message>
        <source>%1
这张卡没有 gen1 后门：以普通格式化清空，需要各扇区的密钥；每块数据和密钥都恢复出厂状态，块 0 保持不变。
继续吗？</source>
        <translation>%1
This card has no gen1 backdoor: it is wiped by an ordinary format, which needs each sector&apos;s keys; every block&apos;s data and keys go back to the factory state, block 0 stays.
Go on?</translation>
    </message>
    <message>
        <source>先用卡自己的清空命令，再经 gen1 后门写入出厂扇区尾块</source>
        <translation>the card&apos;s own wipe command, then factory trailers written through the gen1 backdoor</translation>
    </message>
    <message>
        <source>经 gen1 后门逐块写入出厂状态</source>
        <translation>the factory state written block by block through the gen1 backdoor</translation>
    </message>
    <message>
        <source>%1
清空方式：%2。
除块 0 外，每块的数据和密钥都恢复出厂状态（数据全 0，密钥 FFFFFFFFFFFF），原有内容无法恢复。
清空吗？</source>
        <translation>%1
How: %2.
Every block but block 0 goes back to the factory state, data and keys (data all 0, keys FFFFFFFFFFFF); what it holds now cannot be brought back.
Wipe it?</translation>
    </message>
    <message>
        <source>清空魔术卡：%1</source>
        <translation>Wipe magic card: %1</translation>
    </message>
    <message>
        <source>清空魔术卡：报告</source>
        <translation>Wipe magic card: report</translation>
    </message>
    <message>
        <source>封存 UFUID</source>
        <translation>Lock UFUID</translation>
    </message>
    <message>
        <source>封存是永久的，无法撤销：UID 为 %1 的这张卡，块 0 从此再也不能改变，也不再回应 gen1 后门。
%2
确定永久封存这张卡吗？</source>
        <translation>Locking is PERMANENT and cannot be undone: the block 0 of this card, UID %1, can never change again, and the card answers the gen1 backdoor no more.
%2
Lock this card for good?</translation>
    </message>
    <message>
        <source>未封存：卡拒绝了封存（是 gen1a，没有可封存的）</source>
        <translation>not locked: the card refused the sealing (a gen1a, which has nothing to seal)</translation>
    </message>
    <message>
        <source>未封存：%1</source>
        <translation>not locked: %1</translation>
    </message>
    <message>
        <source>未封存：卡接受了封存，但仍回应 gen1 后门（是 gen1a，没有可封存的）</source>
        <translation>not locked: the card took the sealing but still answers the gen1 backdoor (a gen1a, which has nothing to seal)</translation>
    </message>
    <message>
        <source>已封存：卡不再回应 gen1 后门，块 0 永久固定</source>
        <translation>locked: the card answers the gen1 backdoor no more, block 0 is fixed for good</translation>
    </message>
    <message>
        <source>封存 UFUID：%1</source>
        <translation>Lock UFUID: %1</translation>
    </message>
</context>
<context>
    <name>ostrel::WritePlanDialog</name>
    <message>
        <source>组%1 %2：%3</source>
        <translation>Group %1 %2: %3</translation>
    </message>
    <message>
        <source>尾块 %1：%2</source>
        <translation>Trailer %1: %2</translation>
    </message>
    <message>
        <source>写卡计划</source>
        <translation>Write plan</translation>
    </message>
    <message>
        <source>计划被拒绝，什么都不会写入。</source>
        <translation>The plan is refused: nothing will be written.</translation>
    </message>
    <message>
        <source>将写入 %1 块；确认前什么都不会写入。</source>
        <translation>%1 blocks will be written; nothing is written before you confirm.</translation>
    </message>
    <message>
        <source>计划摘要</source>
        <translation>Plan summary</translation>
    </message>
    <message>
        <source>块</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>步骤</source>
        <translation>Step</translation>
    </message>
    <message>
        <source>原字节</source>
        <translation>Old bytes</translation>
    </message>
    <message>
        <source>新字节</source>
        <translation>New bytes</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>计划的块</source>
        <translation>Planned blocks</translation>
    </message>
    <message>
        <source>写入</source>
        <translation>Write</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skip</translation>
    </message>
    <message>
        <source>拒绝的原因：</source>
        <translation>Refused, and why:</translation>
    </message>
    <message>
        <source>拒绝的原因</source>
        <translation>Refusals</translation>
    </message>
    <message>
        <source>写入卡片</source>
        <translation>Write to card</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>克隆被拒绝，什么都不会写入。</source>
        <translation>The clone is refused; nothing will be written.</translation>
    </message>
    <message>
        <source>块 0 连同其余块写入；确认前什么都不会写入。</source>
        <translation>Block 0 is written with the other blocks; nothing is written until you confirm.</translation>
    </message>
    <message>
        <source>拒绝</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>克隆</source>
        <translation>Clone</translation>
    </message>
</context>
<context>
    <name>ostrel::WriteReportDialog</name>
    <message>
        <source>已写入并校验</source>
        <translation>Written and verified</translation>
    </message>
    <message>
        <source>未变</source>
        <translation>Unchanged</translation>
    </message>
    <message>
        <source>拒绝/跳过</source>
        <translation>Refused or skipped</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>未到达</source>
        <translation>Not reached</translation>
    </message>
    <message>
        <source>写卡报告</source>
        <translation>Write report</translation>
    </message>
    <message>
        <source>报告摘要</source>
        <translation>Report summary</translation>
    </message>
    <message>
        <source>块</source>
        <translation>Block</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>各块结果</source>
        <translation>Block results</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
</TS>
