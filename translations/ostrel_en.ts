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
</context>
</TS>
