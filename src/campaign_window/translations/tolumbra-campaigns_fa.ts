<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR">
  <context>
    <name>tolumbra::campaign_window::CampaignWindow</name>
    <message>
      <source>Tolumbra Campaigns</source>
      <translation>کارزارهای تولومبرا</translation>
    </message>
    <message>
      <source>New campaign</source>
      <translation>کارزار تازه</translation>
    </message>
    <message>
      <source>Check</source>
      <translation>بررسی</translation>
    </message>
    <message>
      <source>Send</source>
      <translation>ارسال</translation>
    </message>
    <message>
      <source>Journal</source>
      <translation>دفتر کارزار</translation>
    </message>
    <message>
      <source>Receivers</source>
      <translation>گیرندگان</translation>
    </message>
    <message>
      <source>a CSV file with a column named receiver</source>
      <translation>یک پرونده CSV با ستونی به نام receiver</translation>
    </message>
    <message>
      <source>Choose file...</source>
      <translation>انتخاب پرونده...</translation>
    </message>
    <message>
      <source>or paste numbers here, one a line (a column copied from a spreadsheet)</source>
      <translation>یا شماره‌ها را اینجا بچسبانید، هر خط یکی (ستونی که از صفحه‌گسترده رونوشت شده)</translation>
    </message>
    <message>
      <source>Use pasted numbers</source>
      <translation>به‌کارگیری شماره‌های چسبانده</translation>
    </message>
    <message>
      <source>Found from the header</source>
      <translation>یافته از سطر سرآیند</translation>
    </message>
    <message>
      <source>Comma</source>
      <translation>ویرگول</translation>
    </message>
    <message>
      <source>Semicolon</source>
      <translation>نقطه‌ویرگول</translation>
    </message>
    <message>
      <source>Tab</source>
      <translation>جدول‌بندی (Tab)</translation>
    </message>
    <message>
      <source>Separator:</source>
      <translation>جداکننده:</translation>
    </message>
    <message>
      <source>Text</source>
      <translation>متن</translation>
    </message>
    <message>
      <source>the text; {column} is filled from each row</source>
      <translation>متن؛ {column} از هر سطر پر می‌شود</translation>
    </message>
    <message>
      <source>Saved texts...</source>
      <translation>متن‌های ذخیره‌شده...</translation>
    </message>
    <message>
      <source>Save text</source>
      <translation>ذخیره متن</translation>
    </message>
    <message>
      <source>Campaign</source>
      <translation>کارزار</translation>
    </message>
    <message>
      <source>Add...</source>
      <translation>افزودن...</translation>
    </message>
    <message>
      <source>Remove</source>
      <translation>حذف</translation>
    </message>
    <message>
      <source>Rials; empty: no cost figured</source>
      <translation>ریال؛ خالی: هزینه حساب نمی‌شود</translation>
    </message>
    <message>
      <source>Deliver at</source>
      <translation>تحویل در</translation>
    </message>
    <message>
      <source>API key:</source>
      <translation>کلید API:</translation>
    </message>
    <message>
      <source>Sender:</source>
      <translation>فرستنده:</translation>
    </message>
    <message>
      <source>Opt-out lists:</source>
      <translation>فهرست‌های انصراف:</translation>
    </message>
    <message>
      <source>Price per part:</source>
      <translation>بهای هر بخش:</translation>
    </message>
    <message>
      <source>Region:</source>
      <translation>منطقه:</translation>
    </message>
    <message>
      <source>Schedule:</source>
      <translation>زمان‌بندی:</translation>
    </message>
    <message>
      <source>Advanced</source>
      <translation>پیشرفته</translation>
    </message>
    <message>
      <source>no limit</source>
      <translation>بی‌حد</translation>
    </message>
    <message>
      <source>Messages per second:</source>
      <translation>پیام در ثانیه:</translation>
    </message>
    <message>
      <source>Receivers a call:</source>
      <translation>گیرنده در هر فراخوانی:</translation>
    </message>
    <message>
      <source>Service address:</source>
      <translation>نشانی سرویس:</translation>
    </message>
    <message>
      <source>Not checked yet.</source>
      <translation>هنوز بررسی نشده است.</translation>
    </message>
    <message>
      <source>Line</source>
      <translation>سطر</translation>
    </message>
    <message>
      <source>Kind</source>
      <translation>نوع</translation>
    </message>
    <message>
      <source>Reason</source>
      <translation>دلیل</translation>
    </message>
    <message>
      <source>Export bad rows to CSV...</source>
      <translation>برون‌بری سطرهای نادرست به CSV...</translation>
    </message>
    <message>
      <source>Send all the same</source>
      <translation>با این حال ارسال شود</translation>
    </message>
    <message>
      <source>Skip bad rows and send the others</source>
      <translation>سطرهای نادرست کنار گذاشته و بقیه ارسال شوند</translation>
    </message>
    <message>
      <source>Send although the credit is short</source>
      <translation>با وجود کمبود اعتبار ارسال شود</translation>
    </message>
    <message>
      <source>Fill empty fields as empty</source>
      <translation>فیلدهای خالی، خالی پر شوند</translation>
    </message>
    <message>
      <source>Send to any possible number</source>
      <translation>به هر شماره ممکن ارسال شود</translation>
    </message>
    <message>
      <source>Go to Send</source>
      <translation>رفتن به ارسال</translation>
    </message>
    <message>
      <source>the campaign's journal, a new file</source>
      <translation>دفتر کارزار، پرونده‌ای تازه</translation>
    </message>
    <message>
      <source>Choose...</source>
      <translation>انتخاب...</translation>
    </message>
    <message>
      <source>Journal:</source>
      <translation>دفتر کارزار:</translation>
    </message>
    <message>
      <source>Start</source>
      <translation>شروع</translation>
    </message>
    <message>
      <source>Stop</source>
      <translation>توقف</translation>
    </message>
    <message>
      <source>Journals (*.journal);;All files (*)</source>
      <translation>دفترهای کارزار (*.journal);;همه پرونده‌ها (*)</translation>
    </message>
    <message>
      <source>Receivers (*.csv *.txt *.xlsx);;All files (*)</source>
      <translation>گیرندگان (*.csv *.txt *.xlsx);;همه پرونده‌ها (*)</translation>
    </message>
    <message>
      <source>Paste the receivers' numbers first.</source>
      <translation>نخست شماره‌های گیرندگان را بچسبانید.</translation>
    </message>
    <message>
      <source>comma</source>
      <translation>ویرگول</translation>
    </message>
    <message>
      <source>semicolon</source>
      <translation>نقطه‌ویرگول</translation>
    </message>
    <message>
      <source>tab</source>
      <translation>جدول‌بندی</translation>
    </message>
    <message>
      <source>Separator: %1; 1 column</source>
      <translation>جداکننده: %1؛ ۱ ستون</translation>
    </message>
    <message>
      <source>Separator: %1; %2 columns</source>
      <translation>جداکننده: %1؛ %2 ستون</translation>
    </message>
    <message>
      <source>; no column is named receiver</source>
      <translation>؛ هیچ ستونی receiver نام ندارد</translation>
    </message>
    <message>
      <source>GSM 7-bit</source>
      <translation>GSM هفت‌بیتی</translation>
    </message>
    <message>
      <source>UCS-2</source>
      <translation>UCS-2</translation>
    </message>
    <message>
      <source>%1 characters, %2, 1 part</source>
      <translation>%1 نویسه، %2، ۱ بخش</translation>
    </message>
    <message>
      <source>%1 characters, %2, %3 parts</source>
      <translation>%1 نویسه، %2، %3 بخش</translation>
    </message>
    <message>
      <source>Line %1: %2</source>
      <translation>سطر %1: %2</translation>
    </message>
    <message>
      <source>%1 UTC</source>
      <translation>%1 به وقت جهانی</translation>
    </message>
    <message>
      <source>at once</source>
      <translation>بی‌درنگ</translation>
    </message>
    <message>
      <source>Opt-out lists</source>
      <translation>فهرست‌های انصراف</translation>
    </message>
    <message>
      <source>Lists (*.csv *.txt);;All files (*)</source>
      <translation>فهرست‌ها (*.csv *.txt);;همه پرونده‌ها (*)</translation>
    </message>
    <message>
      <source>Choose a receivers file or paste the receivers first.</source>
      <translation>نخست پرونده گیرندگان را انتخاب کنید یا گیرندگان را بچسبانید.</translation>
    </message>
    <message>
      <source>Choose where the journal goes.</source>
      <translation>جای دفتر کارزار را انتخاب کنید.</translation>
    </message>
    <message>
      <source>The price per part takes a whole number of Rials from %1 to %2.</source>
      <translation>بهای هر بخش عددی درست به ریال از %1 تا %2 است.</translation>
    </message>
    <message>
      <source>The delivery time %1</source>
      <translation>زمان تحویل: %1</translation>
    </message>
    <message>
      <source>The region takes a region code of the phone number library, e.g. IR or DE.</source>
      <translation>منطقه یک رمز منطقه کتابخانه شماره تلفن است، مانند IR یا DE.</translation>
    </message>
    <message>
      <source>Type the account's API key.</source>
      <translation>کلید API حساب را وارد کنید.</translation>
    </message>
    <message>
      <source>The text: %1</source>
      <translation>متن: %1</translation>
    </message>
    <message>
      <source>The text uses {%1}, but %2 has no column of that name.</source>
      <translation>متن {%1} را به کار می‌برد، اما %2 ستونی به این نام ندارد.</translation>
    </message>
    <message>
      <source>The text %1</source>
      <translation>متن: %1</translation>
    </message>
    <message>
      <source>The sender %1</source>
      <translation>فرستنده: %1</translation>
    </message>
    <message>
      <source>Checking the receivers...</source>
      <translation>بررسی گیرندگان...</translation>
    </message>
    <message>
      <source>The check failed.</source>
      <translation>بررسی ناموفق بود.</translation>
    </message>
    <message>
      <source>The check was stopped; nothing was sent or written.</source>
      <translation>بررسی متوقف شد؛ چیزی ارسال یا نوشته نشد.</translation>
    </message>
    <message>
      <source>%1 with 1 part</source>
      <translation>%1 با ۱ بخش</translation>
    </message>
    <message>
      <source>%1 with %2 parts</source>
      <translation>%1 با %2 بخش</translation>
    </message>
    <message>
      <source>%1 rows read: %2 to send, %3 bad (%4 duplicates), %5 excluded.
Parts: %6 in total (%7).</source>
      <translation>%1 سطر خوانده شد: %2 برای ارسال، %3 نادرست (%4 تکراری)، %5 مستثنا.</translation>
    </message>
    <message>
      <source>none</source>
      <translation>هیچ</translation>
    </message>
    <message>
      <source>Credit: %1 Rials.</source>
      <translation>اعتبار: %1 ریال.</translation>
    </message>
    <message>
      <source>Cost: %1 Rials.</source>
      <translation>هزینه: %1 ریال.</translation>
    </message>
    <message>
      <source>too large</source>
      <translation>بسیار بزرگ</translation>
    </message>
    <message>
      <source>Covered.</source>
      <translation>پوشش داده می‌شود.</translation>
    </message>
    <message>
      <source>Short by %1 Rials.</source>
      <translation>%1 ریال کم است.</translation>
    </message>
    <message>
      <source>more than can be counted</source>
      <translation>بیش از آنچه شمرده شود</translation>
    </message>
    <message>
      <source>No price per part given: the cost is not figured.</source>
      <translation>بهای هر بخش داده نشده: هزینه حساب نمی‌شود.</translation>
    </message>
    <message>
      <source>The first %1 bad rows are listed.</source>
      <translation>%1 سطر نادرست نخست فهرست شده‌اند.</translation>
    </message>
    <message>
      <source>duplicate</source>
      <translation>تکراری</translation>
    </message>
    <message>
      <source>bad</source>
      <translation>نادرست</translation>
    </message>
    <message>
      <source>%1 bad rows: a start would send nothing (tick "Skip bad rows" to send the others).</source>
      <translation>%1 سطر نادرست: شروع چیزی نمی‌فرستد (برای ارسال بقیه «سطرهای نادرست کنار گذاشته شوند» را بزنید).</translation>
    </message>
    <message>
      <source>Bad rows</source>
      <translation>سطرهای نادرست</translation>
    </message>
    <message>
      <source>CSV files (*.csv)</source>
      <translation>پرونده‌های CSV (*.csv)</translation>
    </message>
    <message>
      <source>Cannot write %1: %2</source>
      <translation>نوشتن %1 ممکن نیست: %2</translation>
    </message>
    <message>
      <source>Check the campaign first.</source>
      <translation>نخست کارزار را بررسی کنید.</translation>
    </message>
    <message>
      <source>Reading the receivers into the journal...</source>
      <translation>خواندن گیرندگان در دفتر کارزار...</translation>
    </message>
    <message>
      <source>Stopping: the calls in flight are coming back and being recorded...</source>
      <translation>در حال توقف: فراخوانی‌های در راه برمی‌گردند و ثبت می‌شوند...</translation>
    </message>
    <message>
      <source>, about %1 left</source>
      <translation>، حدود %1 مانده</translation>
    </message>
    <message>
      <source>Sent %1 of %2; pending %3, uncertain %4; %5 messages/s%6</source>
      <translation>%1 از %2 ارسال شد؛ در انتظار %3، نامعلوم %4؛ %5 پیام در ثانیه%6</translation>
    </message>
    <message>
      <source>Service busy, slowed to %1/s</source>
      <translation>سرویس شلوغ است، کند شد به %1 در ثانیه</translation>
    </message>
    <message>
      <source>Rate back up to %1/s</source>
      <translation>سرعت دوباره به %1 در ثانیه رسید</translation>
    </message>
    <message>
      <source>The start was stopped while reading the receivers; nothing was sent and the journal was removed.</source>
      <translation>شروع هنگام خواندن گیرندگان متوقف شد؛ چیزی ارسال نشد و دفتر کارزار حذف شد.</translation>
    </message>
    <message>
      <source>%1 bad rows in %2; nothing was sent (tick "Skip bad rows" to send the others).</source>
      <translation>%1 سطر نادرست در %2؛ چیزی ارسال نشد (برای ارسال بقیه «سطرهای نادرست کنار گذاشته شوند» را بزنید).</translation>
    </message>
    <message>
      <source>The campaign's %1 parts at %2 Rials cost %3 Rials, more than the credit of %4 Rials; nothing was sent.</source>
      <translation>%1 بخش کارزار به بهای %2 ریال، %3 ریال هزینه دارد، بیش از اعتبار %4 ریال؛ چیزی ارسال نشد.</translation>
    </message>
    <message>
      <source>Sent %1 of %2 rows (pending %3, uncertain %4, skipped %5, excluded %6).</source>
      <translation>%1 از %2 سطر ارسال شد (در انتظار %3، نامعلوم %4، کنار گذاشته %5، مستثنا %6).</translation>
    </message>
    <message>
      <source>Stopped: the journal holds every row; resume it to send the rest.</source>
      <translation>متوقف شد: دفتر کارزار همه سطرها را دارد؛ برای ارسال بقیه آن را ادامه دهید.</translation>
    </message>
    <message>
      <source>Stopped early: %1</source>
      <translation>زودتر متوقف شد: %1</translation>
    </message>
    <message>
      <source>A campaign run is going on. Stop it cleanly and close?</source>
      <translation>کارزاری در حال اجراست. آن را به‌درستی متوقف و پنجره را ببندیم؟</translation>
    </message>
    <message>
      <source>Language</source>
      <translation>زبان</translation>
    </message>
    <message>
      <source>The language changes once the run has ended.</source>
      <translation>زبان پس از پایان اجرا تغییر می‌کند.</translation>
    </message>
    <message>
      <source>a CSV file or an Excel workbook with a column of numbers</source>
      <translation>یک فایل CSV یا کارپوشهٔ اکسل با ستونی از شماره‌ها</translation>
    </message>
    <message>
      <source>Sheet:</source>
      <translation>برگه:</translation>
    </message>
    <message>
      <source>Receivers' column:</source>
      <translation>ستون گیرندگان:</translation>
    </message>
    <message>
      <source>Receiver</source>
      <translation>گیرنده</translation>
    </message>
    <message>
      <source>Parts</source>
      <translation>بخش‌ها</translation>
    </message>
    <message>
      <source>Text as it goes</source>
      <translation>متن، همان‌گونه که می‌رود</translation>
    </message>
    <message>
      <source>1 column</source>
      <translation>۱ ستون</translation>
    </message>
    <message>
      <source>%1 columns</source>
      <translation>%1 ستون</translation>
    </message>
    <message>
      <source>Sheet %1; %2</source>
      <translation>برگهٔ %1؛ %2</translation>
    </message>
    <message>
      <source>receiver</source>
      <translation>receiver</translation>
    </message>
    <message>
      <source>Pick the column of numbers</source>
      <translation>ستون شماره‌ها را برگزینید</translation>
    </message>
    <message>
      <source>%1 (%2)</source>
      <translation>%1 (%2)</translation>
    </message>
    <message>
      <source>1 part, %1, %2 left</source>
      <translation>۱ بخش، %1، %2 جای خالی</translation>
    </message>
    <message>
      <source>%1 parts, %2, %3 left</source>
      <translation>%1 بخش، %2، %3 جای خالی</translation>
    </message>
    <message>
      <source>%1 rows read</source>
      <translation>%1 سطر خوانده شد</translation>
    </message>
    <message>
      <source>Checking the receivers: %1...</source>
      <translation>بررسی گیرندگان: %1...</translation>
    </message>
    <message>
      <source>Reading the receivers into the journal: %1...</source>
      <translation>خواندن گیرندگان در دفتر کارزار: %1...</translation>
    </message>
  </context>
  <context>
    <name>tolumbra::campaign_window::JournalPage</name>
    <message>
      <source>Open journal...</source>
      <translation>باز کردن دفتر کارزار...</translation>
    </message>
    <message>
      <source>Recent:</source>
      <translation>اخیر:</translation>
    </message>
    <message>
      <source>No journal open.</source>
      <translation>دفتری باز نیست.</translation>
    </message>
    <message>
      <source>Move to this window's address...</source>
      <translation>انتقال به نشانی این پنجره...</translation>
    </message>
    <message>
      <source>asked for every run; never stored</source>
      <translation>برای هر اجرا پرسیده می‌شود؛ هرگز ذخیره نمی‌شود</translation>
    </message>
    <message>
      <source>Journal:</source>
      <translation>دفتر کارزار:</translation>
    </message>
    <message>
      <source>Sends to:</source>
      <translation>ارسال به:</translation>
    </message>
    <message>
      <source>API key:</source>
      <translation>کلید API:</translation>
    </message>
    <message>
      <source>Resume</source>
      <translation>ادامه</translation>
    </message>
    <message>
      <source>Send uncertain rows again</source>
      <translation>سطرهای نامعلوم دوباره ارسال شوند</translation>
    </message>
    <message>
      <source>Track delivery</source>
      <translation>پیگیری تحویل</translation>
    </message>
    <message>
      <source>Cancel campaign...</source>
      <translation>لغو کارزار...</translation>
    </message>
    <message>
      <source>Stop</source>
      <translation>توقف</translation>
    </message>
    <message>
      <source>All states</source>
      <translation>همه وضعیت‌ها</translation>
    </message>
    <message>
      <source>Search receivers</source>
      <translation>جستجوی گیرندگان</translation>
    </message>
    <message>
      <source>Mark sent</source>
      <translation>ارسال‌شده علامت بخورد</translation>
    </message>
    <message>
      <source>Send again</source>
      <translation>ارسال دوباره</translation>
    </message>
    <message>
      <source>Export CSV...</source>
      <translation>برون‌بری CSV...</translation>
    </message>
    <message>
      <source>Export JSON...</source>
      <translation>برون‌بری JSON...</translation>
    </message>
    <message>
      <source>Sent %1 of %2; pending %3, uncertain %4; %5 messages/s</source>
      <translation>%1 از %2 ارسال شد؛ در انتظار %3، نامعلوم %4؛ %5 پیام در ثانیه</translation>
    </message>
    <message>
      <source>Service busy, slowed to %1/s</source>
      <translation>سرویس شلوغ است، کند شد به %1 در ثانیه</translation>
    </message>
    <message>
      <source>status %1: %2</source>
      <translation>وضعیت %1: %2</translation>
    </message>
    <message>
      <source>Round %1: asked %2 of %3. %4</source>
      <translation>دور %1: %2 از %3 پرسیده شد. %4</translation>
    </message>
    <message>
      <source>%1 rows a stopped run left in flight are now uncertain.</source>
      <translation>%1 سطری که اجرای متوقف‌شده در راه گذاشته بود اکنون نامعلوم است.</translation>
    </message>
    <message>
      <source>%1 uncertain rows go again.</source>
      <translation>%1 سطر نامعلوم دوباره ارسال می‌شود.</translation>
    </message>
    <message>
      <source>The campaign now sends to %1.</source>
      <translation>کارزار اکنون به %1 ارسال می‌کند.</translation>
    </message>
    <message>
      <source>Recent journals...</source>
      <translation>دفترهای اخیر...</translation>
    </message>
    <message>
      <source>Open journal</source>
      <translation>باز کردن دفتر کارزار</translation>
    </message>
    <message>
      <source>Journals (*.journal *.db);;All files (*)</source>
      <translation>دفترهای کارزار (*.journal *.db);;همه پرونده‌ها (*)</translation>
    </message>
    <message>
      <source>Rows: %1.</source>
      <translation>سطرها: %1.</translation>
    </message>
    <message>
      <source>%1: %2</source>
      <translation>%1: %2</translation>
    </message>
    <message>
      <source>none yet: %1</source>
      <translation>هنوز هیچ: %1</translation>
    </message>
    <message>
      <source>Last statuses of the sent rows: %1.</source>
      <translation>آخرین وضعیت سطرهای ارسال‌شده: %1.</translation>
    </message>
    <message>
      <source>Parts sent: %1.</source>
      <translation>بخش‌های ارسال‌شده: %1.</translation>
    </message>
    <message>
      <source>Cost: %1 Rials.</source>
      <translation>هزینه: %1 ریال.</translation>
    </message>
    <message>
      <source>%1 — not this window's service address %2.</source>
      <translation>%1 — نه نشانی سرویس این پنجره، %2.</translation>
    </message>
    <message>
      <source>the build's service (recorded before targets were kept)</source>
      <translation>سرویس خود برنامه (ثبت‌شده پیش از نگهداری مقصدها)</translation>
    </message>
    <message>
      <source>Moves to %1 with the next run.</source>
      <translation>با اجرای بعدی به %1 منتقل می‌شود.</translation>
    </message>
    <message>
      <source>Move this campaign to %1? Its later runs send there, and the move is recorded in its history.</source>
      <translation>این کارزار به %1 منتقل شود؟ اجراهای بعدی به آنجا ارسال می‌کنند و این انتقال در تاریخچه‌اش ثبت می‌شود.</translation>
    </message>
    <message>
      <source>Open a journal first.</source>
      <translation>نخست یک دفتر کارزار باز کنید.</translation>
    </message>
    <message>
      <source>Type the account's API key.</source>
      <translation>کلید API حساب را وارد کنید.</translation>
    </message>
    <message>
      <source>Resuming...</source>
      <translation>در حال ادامه...</translation>
    </message>
    <message>
      <source>Sent %1 of %2 rows (pending %3, uncertain %4).</source>
      <translation>%1 از %2 سطر ارسال شد (در انتظار %3، نامعلوم %4).</translation>
    </message>
    <message>
      <source>Stopped: resume again to send the rest.</source>
      <translation>متوقف شد: برای ارسال بقیه دوباره ادامه دهید.</translation>
    </message>
    <message>
      <source>Stopped early: %1</source>
      <translation>زودتر متوقف شد: %1</translation>
    </message>
    <message>
      <source>Asking the delivery statuses...</source>
      <translation>پرسیدن وضعیت‌های تحویل...</translation>
    </message>
    <message>
      <source>%1 rounds, %2 statuses changed; %3 messages still followed.</source>
      <translation>%1 دور، %2 وضعیت تغییر کرد؛ %3 پیام هنوز پیگیری می‌شود.</translation>
    </message>
    <message>
      <source>Select the uncertain rows to settle.</source>
      <translation>سطرهای نامعلوم را برای تعیین تکلیف انتخاب کنید.</translation>
    </message>
    <message>
      <source>%1 rows marked sent; %2 still uncertain.</source>
      <translation>%1 سطر ارسال‌شده علامت خورد؛ %2 هنوز نامعلوم.</translation>
    </message>
    <message>
      <source>%1 rows go again with the next resume; %2 still uncertain.</source>
      <translation>%1 سطر با ادامه بعدی دوباره ارسال می‌شود؛ %2 هنوز نامعلوم.</translation>
    </message>
    <message>
      <source>Cancel this campaign? Rows not sent are called off, and the service is asked to take back the scheduled messages.</source>
      <translation>این کارزار لغو شود؟ سطرهای ارسال‌نشده لغو می‌شوند و از سرویس خواسته می‌شود پیام‌های زمان‌بندی‌شده را پس بگیرد.</translation>
    </message>
    <message>
      <source>Cancel this campaign? Rows not sent are called off.</source>
      <translation>این کارزار لغو شود؟ سطرهای ارسال‌نشده لغو می‌شوند.</translation>
    </message>
    <message>
      <source>%1 rows called off; %2 messages taken back, %3 kept.</source>
      <translation>%1 سطر لغو شد؛ %2 پیام پس گرفته شد، %3 ماند.</translation>
    </message>
    <message>
      <source>Export the report</source>
      <translation>برون‌بری گزارش</translation>
    </message>
    <message>
      <source>JSON files (*.json)</source>
      <translation>پرونده‌های JSON (*.json)</translation>
    </message>
    <message>
      <source>CSV files (*.csv)</source>
      <translation>پرونده‌های CSV (*.csv)</translation>
    </message>
    <message>
      <source>%1 rows written to %2.</source>
      <translation>%1 سطر در %2 نوشته شد.</translation>
    </message>
    <message>
      <source>every </source>
      <translation>هر </translation>
    </message>
    <message>
      <source> s</source>
      <translation> ثانیه</translation>
    </message>
    <message>
      <source>for </source>
      <translation>به مدت </translation>
    </message>
    <message>
      <source>Export Excel...</source>
      <translation>خروجی اکسل...</translation>
    </message>
    <message>
      <source>Excel workbooks (*.xlsx)</source>
      <translation>کارپوشه‌های اکسل (*.xlsx)</translation>
    </message>
  </context>
  <context>
    <name>QObject</name>
    <message>
      <source>no rows</source>
      <translation>بی‌سطر</translation>
    </message>
    <message>
      <source>Tolumbra Campaigns</source>
      <translation>کارزارهای تولومبرا</translation>
    </message>
  </context>
  <context>
    <name>tolumbra::campaign_window::ReportModel</name>
    <message>
      <source>Line</source>
      <translation>سطر</translation>
    </message>
    <message>
      <source>Receiver</source>
      <translation>گیرنده</translation>
    </message>
    <message>
      <source>State</source>
      <translation>وضعیت</translation>
    </message>
    <message>
      <source>Message id</source>
      <translation>شناسه پیام</translation>
    </message>
    <message>
      <source>Last status</source>
      <translation>آخرین وضعیت</translation>
    </message>
    <message>
      <source>Sent at</source>
      <translation>زمان ارسال</translation>
    </message>
    <message>
      <source>Text</source>
      <translation>متن</translation>
    </message>
    <message>
      <source>Reason</source>
      <translation>دلیل</translation>
    </message>
  </context>
</TS>