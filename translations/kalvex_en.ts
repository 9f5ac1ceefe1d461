<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>Kalvex</name>
    <message>
        <source>リストを追加</source>
        <translation>Add List</translation>
    </message>
    <message>
        <source>ユーザー</source>
        <translation>User</translation>
    </message>
    <message>
        <source>リストを取得</source>
        <translation>Get Lists</translation>
    </message>
    <message>
        <source>リスト</source>
        <translation>List</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>通信エラー</source>
        <translation>Communication error</translation>
    </message>
    <message>
        <source>Busy?</source>
        <translation>Busy?</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;client_id&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;client_id&quot;.</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;access_token&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;access_token&quot;.</translation>
    </message>
    <message>
        <source>Server error</source>
        <translation>Server error</translation>
    </message>
    <message>
        <source>[画像]</source>
        <translation>[image]</translation>
    </message>
    <message>
        <source>[動画]</source>
        <translation>[video]</translation>
    </message>
    <message>
        <source>[音声]</source>
        <translation>[audio]</translation>
    </message>
    <message>
        <source>[添付]</source>
        <translation>[attachment]</translation>
    </message>
    <message>
        <source>[注意]</source>
        <translation>[CW]</translation>
    </message>
    <message>
        <source>リストを選択</source>
        <translation>Select List</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>リストをファイルに保存できませんでした。今回に限り選べます。
</source>
        <translation>The list could not be saved to the file; it can be chosen this time only.
</translation>
    </message>
    <message>
        <source>ディレクトリーを作れませんでした。
</source>
        <translation>The folder could not be created.
</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;member_count&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;member_count&quot;.</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;users&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;users&quot;.</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;next_cursor_str&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;next_cursor_str&quot;.</translation>
    </message>
    <message>
        <source>サーバーの応答の &quot;next_cursor_str&quot; が正しくありません。</source>
        <translation>The server&apos;s answer has an invalid &quot;next_cursor_str&quot;.</translation>
    </message>
    <message>
        <source>メンバーを読み込み中… %1 / %2</source>
        <translation>Reading members… %1 of %2</translation>
    </message>
    <message>
        <source>Get Access Token</source>
        <translation>Get Access Token</translation>
    </message>
    <message>
        <source>Consumer Key</source>
        <translation>Consumer Key</translation>
    </message>
    <message>
        <source>Consumer Secret</source>
        <translation>Consumer Secret</translation>
    </message>
    <message>
        <source>Acquire Request Token</source>
        <translation>Acquire Request Token</translation>
    </message>
    <message>
        <source>Request Token</source>
        <translation>Request Token</translation>
    </message>
    <message>
        <source>Request Token Secret</source>
        <translation>Request Token Secret</translation>
    </message>
    <message>
        <source>Launch Browser</source>
        <translation>Launch Browser</translation>
    </message>
    <message>
        <source>Verifier (PIN)</source>
        <translation>Verifier (PIN)</translation>
    </message>
    <message>
        <source>Acquire Access Token</source>
        <translation>Acquire Access Token</translation>
    </message>
    <message>
        <source>Access Token</source>
        <translation>Access Token</translation>
    </message>
    <message>
        <source>Access Token Secret</source>
        <translation>Access Token Secret</translation>
    </message>
    <message>
        <source>アプリケーションの情報 Kalvex</source>
        <translation>About Kalvex</translation>
    </message>
    <message>
        <source>ファイル (&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>OAuth 認証 (&amp;A)</source>
        <translation>OAuth &amp;Authorization</translation>
    </message>
    <message>
        <source>OAuth 認証のトークンを取得または読み込みます</source>
        <translation>Acquires or loads the OAuth access token</translation>
    </message>
    <message>
        <source>リストを選択 (&amp;L)</source>
        <translation>Select &amp;List</translation>
    </message>
    <message>
        <source>Twitter リストを選択します</source>
        <translation>Selects a Twitter list</translation>
    </message>
    <message>
        <source>終了 (&amp;X)</source>
        <translation>E&amp;xit</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>読み込み (&amp;L)</source>
        <translation>&amp;Load</translation>
    </message>
    <message>
        <source>今すぐ更新 (&amp;N)</source>
        <translation>Update &amp;Now</translation>
    </message>
    <message>
        <source>最新の Tweet を取得します</source>
        <translation>Fetches the latest Tweets</translation>
    </message>
    <message>
        <source>自動更新 (&amp;A)</source>
        <translation>&amp;Auto Update</translation>
    </message>
    <message>
        <source>停止 (&amp;S)</source>
        <translation>&amp;Stop</translation>
    </message>
    <message>
        <source>自動更新を停止します</source>
        <translation>Stops the automatic update</translation>
    </message>
    <message>
        <source>再開 (&amp;R)</source>
        <translation>&amp;Resume</translation>
    </message>
    <message>
        <source>自動更新を再開します</source>
        <translation>Resumes the automatic update</translation>
    </message>
    <message>
        <source>自動送り (&amp;F)</source>
        <translation>&amp;Follow</translation>
    </message>
    <message>
        <source>新しいカードを読む速さで自動的に送ります</source>
        <translation>Steps to new cards by itself at reading pace</translation>
    </message>
    <message>
        <source>読み直し (&amp;R)</source>
        <translation>&amp;Reload</translation>
    </message>
    <message>
        <source>表示されている Tweet 以降を再ロードします</source>
        <translation>Reloads the Tweet shown on top and those after it</translation>
    </message>
    <message>
        <source>ヘルプ (&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>About Kalvex (&amp;A)</source>
        <translation>&amp;About Kalvex</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>ディレクトリーが作れませんでした。</source>
        <translation>The folder could not be created.</translation>
    </message>
    <message>
        <source>アイコンのアドレスを扱えません。
</source>
        <translation>The icon address cannot be used.
</translation>
    </message>
    <message>
        <source>認証情報のファイルが壊れています。</source>
        <translation>The credentials file is damaged.</translation>
    </message>
    <message>
        <source>ステータスを読み込み中… %1 / %2</source>
        <translation>Loading statuses… %1 of %2</translation>
    </message>
    <message>
        <source>自動送りの設定を保存できませんでした: %1</source>
        <translation>Could not save the follow setting: %1</translation>
    </message>
    <message>
        <source>自動送り</source>
        <translation>Follow</translation>
    </message>
    <message>
        <source>コンシューマーキーが設定されていないため、Kalvex はサインインできません。

ConsumerKey と ConsumerSecret を
%1
に書き込むか、KALVEX_CONSUMER_KEY と KALVEX_CONSUMER_SECRET を設定してください。

アカウントなしで Kalvex の動きを見るには、kalvex --demo を実行してください。</source>
        <translation>No consumer key is configured, so Kalvex cannot sign in.

Put ConsumerKey and ConsumerSecret into
%1
or set KALVEX_CONSUMER_KEY and KALVEX_CONSUMER_SECRET.

To see Kalvex at work without an account, run: kalvex --demo</translation>
    </message>
    <message>
        <source>応答の形式が正しくないため、この手順を中止しました</source>
        <translation>malformed answer, step abandoned</translation>
    </message>
    <message>
        <source>TLS: 証明書を検証できませんでした</source>
        <translation>TLS: certificate verify failed</translation>
    </message>
    <message>
        <source>TLS: ハンドシェイクに失敗しました</source>
        <translation>TLS: handshake failed</translation>
    </message>
    <message>
        <source>TLS: ハンドシェイクがタイムアウトしました</source>
        <translation>TLS: handshake timed out</translation>
    </message>
    <message>
        <source>TLS: 設定を用意できませんでした</source>
        <translation>TLS: no context</translation>
    </message>
    <message>
        <source>TLS: 認証局のファイルを読めませんでした</source>
        <translation>TLS: CA file unreadable</translation>
    </message>
    <message>
        <source>TLS: セッションを作れませんでした</source>
        <translation>TLS: no session</translation>
    </message>
    <message>
        <source>TLS: このホスト名は扱えません</source>
        <translation>TLS: bad host name</translation>
    </message>
    <message>
        <source>TLS: 受信に失敗しました</source>
        <translation>TLS: read failed</translation>
    </message>
    <message>
        <source>TLS: 送信に失敗しました</source>
        <translation>TLS: write failed</translation>
    </message>
    <message>
        <source>接続が閉じられました</source>
        <translation>connection closed</translation>
    </message>
    <message>
        <source>接続が切れました</source>
        <translation>connection broken</translation>
    </message>
    <message>
        <source>ソケットを待てませんでした</source>
        <translation>socket wait failed</translation>
    </message>
    <message>
        <source>バージョン %1 — リストのステータスをステージで再生します</source>
        <translation>Version %1 — plays a list&apos;s statuses on a stage</translation>
    </message>
    <message>
        <source>サーバーがアクセストークンを拒否しました。トークンを破棄しました。もう一度サインインしてください。</source>
        <translation>The server rejected the access token, so it has been dropped. Please sign in again.</translation>
    </message>
    <message>
        <source>サーバーの利用制限のため、%1 まで更新を待ちます</source>
        <translation>Rate limited by the server: updates wait until %1</translation>
    </message>
    <message>
        <source>アクセストークンの秘密はデスクトップのキーリングに保管されていますが、読み出せませんでした (キーリングがロックされ、解除が取り消されたようです)。
この実行はサインインしないまま続きます。キーリングのロックを解除してから「ファイル」の「OAuth 認証」を選んでください。</source>
        <translation>The access token&apos;s secret is kept in the desktop&apos;s keyring, but it could not be read (the keyring seems to be locked, and its unlock was cancelled).
This run goes on signed out. Unlock the keyring, then choose File &gt; OAuth Authorization.</translation>
    </message>
    <message>
        <source>メッセージ</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>更新モード</source>
        <translation>Update mode</translation>
    </message>
    <message>
        <source>ステージ</source>
        <translation>Stage</translation>
    </message>
    <message numerus="yes">
        <source>新しいステータス %n 件</source>
        <translation>
            <numerusform>%n new status</numerusform>
            <numerusform>%n new statuses</numerusform>
        </translation>
    </message>
    <message>
        <source>サーバーがストリームを提供しないため、定期的に更新します</source>
        <translation>The server offers no stream: updates are fetched at intervals</translation>
    </message>
    <message>
        <source>リストを読み込み中…</source>
        <translation>Loading the lists…</translation>
    </message>
    <message>
        <source>ID または題が「%1」のリストはありません。</source>
        <translation>No list has the id or title &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>題が「%1」のリストが複数あります (ID: %2)。
--list には ID で指定してください。</source>
        <translation>Several lists are titled &quot;%1&quot; (ids: %2).
Name one of them by its id with --list.</translation>
    </message>
    <message>
        <source>サーバーに接続できませんでした。</source>
        <translation>Could not connect to the server.</translation>
    </message>
    <message>
        <source>ブラウザーで Kalvex を承認し、ページに表示されたコードを入力してください。</source>
        <translation>Authorize Kalvex in the browser, then type the code the page shows.</translation>
    </message>
    <message>
        <source>サーバー</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>認可コード</source>
        <translation>Authorization code</translation>
    </message>
    <message>
        <source>サーバーに接続しています…</source>
        <translation>Contacting the server…</translation>
    </message>
    <message>
        <source>サインインを始められませんでした: %1</source>
        <translation>Signing in could not start: %1</translation>
    </message>
    <message>
        <source>ブラウザーに表示されたコードを入力してください。</source>
        <translation>Type the code the browser shows.</translation>
    </message>
    <message>
        <source>コードを入力してください。</source>
        <translation>Type the code first.</translation>
    </message>
    <message>
        <source>認可ページをまだ開けていません。「Launch Browser」を押してください。</source>
        <translation>The authorization page could not be opened yet. Press “Launch Browser”.</translation>
    </message>
    <message>
        <source>コードを確認しています…</source>
        <translation>Checking the code…</translation>
    </message>
    <message>
        <source>コードが受け付けられませんでした: %1</source>
        <translation>The code was not accepted: %1</translation>
    </message>
    <message>
        <source>サーバーがアプリケーションの登録を忘れていたため、登録し直します。ブラウザーでもう一度承認してください。</source>
        <translation>The server had forgotten the application, so it is registered again. Authorize it once more in the browser.</translation>
    </message>
    <message>
        <source>サインインできませんでした: %1</source>
        <translation>Could not sign in: %1</translation>
    </message>
    <message>
        <source>サーバーがアクセストークンを拒否しました。もう一度サインインしてください。</source>
        <translation>The server refused the access token. Please sign in again.</translation>
    </message>
    <message>
        <source>ストリームに接続できないため、定期的に更新します</source>
        <translation>The stream cannot be reached: updates are fetched at intervals</translation>
    </message>
    <message>
        <source>ストリームのアドレスが暗号化されていないため、定期的に更新します</source>
        <translation>The stream&apos;s address is not encrypted: updates are fetched at intervals</translation>
    </message>
    <message>
        <source>接続できません。%1 秒後に再試行します</source>
        <translation>Cannot connect. Retrying in %1 s</translation>
    </message>
    <message>
        <source>サーバーエラー。%1 秒後に再試行します</source>
        <translation>Server error. Retrying in %1 s</translation>
    </message>
    <message>
        <source>サーバーエラー (%2)。%1 秒後に再試行します</source>
        <translation>Server error (%2). Retrying in %1 s</translation>
    </message>
    <message>
        <source>メンバーを読み込めません。%1 秒後に再試行します</source>
        <translation>Cannot read the members. Retrying in %1 s</translation>
    </message>
    <message>
        <source>メンバーを読み込めません (%2)。%1 秒後に再試行します</source>
        <translation>Cannot read the members (%2). Retrying in %1 s</translation>
    </message>
    <message>
        <source>更新を止めました。F5 キーか「再開」で続けます</source>
        <translation>Updates stopped. Press F5 or choose Resume to go on</translation>
    </message>
    <message>
        <source>%1: 更新を止めました。F5 キーか「再開」で続けます</source>
        <translation>%1: updates stopped. Press F5 or choose Resume to go on</translation>
    </message>
    <message>
        <source>接続できません (%2)。%1 秒後に再試行します</source>
        <translation>Cannot connect (%2). Retrying in %1 s</translation>
    </message>
    <message>
        <source>サーバーの応答に &quot;client_secret&quot; がありませんでした。</source>
        <translation>The server&apos;s answer has no &quot;client_secret&quot;.</translation>
    </message>
    <message>
        <source>アクセストークンを保存できないため、サインインできませんでした (トークンが長すぎるか、ファイルに書き込めません)。</source>
        <translation>Signing in failed: the access token cannot be kept (it is too long, or the file cannot be written).</translation>
    </message>
    <message numerus="yes">
        <source>↓ %n 件の新しいステータス</source>
        <translation>
            <numerusform>↓ %n new status</numerusform>
            <numerusform>↓ %n new statuses</numerusform>
        </translation>
    </message>
    <message>
        <source>読み込み中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>このリストにはまだステータスがありません</source>
        <translation>This list has no statuses yet</translation>
    </message>
    <message>
        <source>サーバーとの接続が切れました。再接続しています…</source>
        <translation>Lost the connection to the server. Reconnecting…</translation>
    </message>
    <message>
        <source>このアカウントにはリストがありません。リストはサーバーのウェブ画面で作れます。</source>
        <translation>This account has no lists. Lists are made in the server&apos;s web interface.</translation>
    </message>
    <message>
        <source>リストを読み込めませんでした</source>
        <translation>The lists could not be loaded</translation>
    </message>
    <message>
        <source>リストがありません</source>
        <translation>No lists</translation>
    </message>
    <message>
        <source>リストを選んでください</source>
        <translation>Choose a list</translation>
    </message>
    <message>
        <source>ステージ (フォーカスがあるとき)</source>
        <translation>On the stage (while it has the focus)</translation>
    </message>
    <message>
        <source>ウィンドウのどこでも</source>
        <translation>Anywhere in the window</translation>
    </message>
    <message>
        <source>メニュー (Alt と下線の文字)</source>
        <translation>In the menus (Alt and the underlined letters)</translation>
    </message>
    <message>
        <source>キーボード ショートカット</source>
        <translation>Keyboard shortcuts</translation>
    </message>
    <message>
        <source>キー</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>動作</source>
        <translation>What it does</translation>
    </message>
    <message>
        <source>サーバーとアカウント</source>
        <translation>Server and account</translation>
    </message>
    <message>
        <source>アカウント</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>別のサーバーへ切り替え…</source>
        <translation>Switch to another server…</translation>
    </message>
    <message>
        <source>サインアウト</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>キーボード ショートカット (&amp;K)</source>
        <translation>&amp;Keyboard shortcuts</translation>
    </message>
    <message>
        <source>キーボード ショートカットの一覧を表示します</source>
        <translation>Shows the list of keyboard shortcuts</translation>
    </message>
    <message>
        <source>リストを選択します</source>
        <translation>Selects a list</translation>
    </message>
    <message>
        <source>最新の投稿を取得します</source>
        <translation>Fetches the latest posts</translation>
    </message>
    <message>
        <source>表示されている投稿以降を再ロードします</source>
        <translation>Reloads the post shown on top and those after it</translation>
    </message>
    <message>
        <source>1 枚新しいカードへ</source>
        <translation>One card toward the newer ones</translation>
    </message>
    <message>
        <source>1 枚古いカードへ</source>
        <translation>One card toward the older ones</translation>
    </message>
    <message>
        <source>見えている枚数だけ新しいカードへ</source>
        <translation>As many cards as the stage shows whole, toward the newer ones</translation>
    </message>
    <message>
        <source>見えている枚数だけ古いカードへ</source>
        <translation>As many cards as the stage shows whole, toward the older ones</translation>
    </message>
    <message>
        <source>いちばん古いカードへ</source>
        <translation>To the oldest card at once</translation>
    </message>
    <message>
        <source>いちばん新しいカードへ</source>
        <translation>To the newest card at once</translation>
    </message>
    <message>
        <source>現在のカードの投稿をブラウザーで開く</source>
        <translation>Open the current card&apos;s post in the browser</translation>
    </message>
    <message>
        <source>現在のカードのメニューを開く</source>
        <translation>Open the current card&apos;s menu</translation>
    </message>
    <message>
        <source>この一覧を表示</source>
        <translation>Show this list</translation>
    </message>
    <message>
        <source>サインインしていません</source>
        <translation>Not signed in</translation>
    </message>
    <message>
        <source>サインイン済み</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>アカウントを確かめています…</source>
        <translation>Checking the account…</translation>
    </message>
    <message>
        <source>サーバーがアクセストークンを拒否しました。</source>
        <translation>The server refused the access token.</translation>
    </message>
    <message>
        <source>アカウントを読めませんでした</source>
        <translation>The account could not be read</translation>
    </message>
    <message>
        <source>%1 に接続できませんでした%2。アドレスを確かめてください。</source>
        <translation>Cannot connect to %1%2. Check the address.</translation>
    </message>
    <message>
        <source>%1 と安全に接続できませんでした: %2</source>
        <translation>No secure connection to %1: %2</translation>
    </message>
    <message>
        <source>%1 から応答がありませんでした%2。</source>
        <translation>No answer came from %1%2.</translation>
    </message>
    <message>
        <source>%1 はいま応答できません: %2。しばらくしてからもう一度試してください。</source>
        <translation>%1 cannot answer now: %2. Try again in a while.</translation>
    </message>
    <message>
        <source>%1 は Mastodon API のサーバーではないようです (インスタンスの情報を返しません)。</source>
        <translation>%1 does not seem to be a Mastodon-API server (it gives no instance information).</translation>
    </message>
    <message>
        <source>あなたのサーバー</source>
        <translation>Your server</translation>
    </message>
    <message>
        <source>Kalvex が接続するサーバーを選んでください。</source>
        <translation>Choose the server Kalvex connects to.</translation>
    </message>
    <message>
        <source>Mastodon API のサーバー (Mastodon、GoToSocial など)</source>
        <translation>A Mastodon-API server (Mastodon, GoToSocial, …)</translation>
    </message>
    <message>
        <source>アドレス</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>例: mastodon.social、https://gts.example、この機械のサーバーなら http://127.0.0.1:8080</source>
        <translation>For example mastodon.social, https://gts.example, or http://127.0.0.1:8080 for a server on this machine</translation>
    </message>
    <message>
        <source>バージョン 1 API</source>
        <translation>The version-1 API</translation>
    </message>
    <message>
        <source>API ホスト</source>
        <translation>API host</translation>
    </message>
    <message>
        <source>コンシューマーキー</source>
        <translation>Consumer key</translation>
    </message>
    <message>
        <source>コンシューマーシークレット</source>
        <translation>Consumer secret</translation>
    </message>
    <message>
        <source>API ホストとして読めません: %1</source>
        <translation>This cannot be read as an API host: %1</translation>
    </message>
    <message>
        <source>コンシューマーキーとコンシューマーシークレットを入力してください。</source>
        <translation>Enter the consumer key and the consumer secret.</translation>
    </message>
    <message>
        <source>サーバーのアドレスを入力してください。</source>
        <translation>Enter your server&apos;s address.</translation>
    </message>
    <message>
        <source>「%1」はサーバーのアドレスとして読めません。例: mastodon.social、https://gts.example、http://127.0.0.1:8080</source>
        <translation>“%1” cannot be read as a server address. For example: mastodon.social, https://gts.example, http://127.0.0.1:8080</translation>
    </message>
    <message>
        <source>%1 を確認しています…</source>
        <translation>Checking %1…</translation>
    </message>
    <message>
        <source>設定ファイル %1 に書き込めませんでした。</source>
        <translation>The configuration file %1 could not be written.</translation>
    </message>
    <message>
        <source>サーバーとアカウント… (&amp;S)</source>
        <translation>&amp;Server and account…</translation>
    </message>
    <message>
        <source>接続するサーバーとサインインしたアカウントを表示または変更します</source>
        <translation>Shows or changes the server Kalvex connects to and the signed-in account</translation>
    </message>
    <message>
        <source>オフラインです。保存したステータスを表示しています。%1 秒後に再試行します</source>
        <translation>Offline. Showing the kept statuses; trying again in %1 s</translation>
    </message>
    <message>
        <source>オフラインです (%2)。保存したステータスを表示しています。%1 秒後に再試行します</source>
        <translation>Offline (%2). Showing the kept statuses; trying again in %1 s</translation>
    </message>
    <message>
        <source>保存したステータスのファイルが壊れていたため、別の名前で残して新しく作りました</source>
        <translation>The file of kept statuses was damaged: it was set aside under another name and a new one made</translation>
    </message>
    <message>
        <source>保存したステータスのファイルは新しい版のものです。読むだけで、保存はしません</source>
        <translation>The file of kept statuses is from a newer version: it is read only, nothing is kept</translation>
    </message>
    <message>
        <source>ステータスを保存できません</source>
        <translation>The statuses cannot be kept</translation>
    </message>
    <message>
        <source>ディスクがいっぱいのため、ステータスを保存できません。表示は続けます</source>
        <translation>The disk is full: the statuses are no longer kept. Playing goes on</translation>
    </message>
    <message>
        <source>ステータスを保存できなくなりました。表示は続けます</source>
        <translation>The statuses can no longer be kept. Playing goes on</translation>
    </message>
    <message>
        <source>サインアウトしました。もう一度サインインするには、ブラウザーで承認してください。</source>
        <translation>Signed out. To sign in again, authorize Kalvex in the browser.</translation>
    </message>
    <message>
        <source>ブラウザで開く</source>
        <translation>Open in browser</translation>
    </message>
    <message>
        <source>プロフィールを開く</source>
        <translation>Open profile</translation>
    </message>
    <message>
        <source>本文をコピー</source>
        <translation>Copy text</translation>
    </message>
    <message>
        <source>アドレスをコピー</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>カードのメニュー</source>
        <translation>Card menu</translation>
    </message>
    <message>
        <source>メニューを表示</source>
        <translation>Show menu</translation>
    </message>
    <message>
        <source>現在のカードの本文をコピー</source>
        <translation>Copy the current card&apos;s text</translation>
    </message>
    <message>
        <source>現在のカードのアドレスをコピー</source>
        <translation>Copy the current card&apos;s address</translation>
    </message>
    <message>
        <source>サインアウトしました。サインインしてリストを選ぶと再生します</source>
        <translation>Signed out. Sign in and choose a list to play it</translation>
    </message>
    <message>
        <source>再生中のリストはありません</source>
        <translation>No list is playing</translation>
    </message>
    <message>
        <source>[画像 %1]</source>
        <translation>[%1 images]</translation>
    </message>
    <message>
        <source>[動画 %1]</source>
        <translation>[%1 videos]</translation>
    </message>
    <message>
        <source>[GIF]</source>
        <translation>[GIF]</translation>
    </message>
    <message>
        <source>[GIF %1]</source>
        <translation>[GIF %1]</translation>
    </message>
    <message>
        <source>[音声 %1]</source>
        <translation>[%1 audio clips]</translation>
    </message>
    <message>
        <source>[添付 %1]</source>
        <translation>[%1 attachments]</translation>
    </message>
    <message>
        <source>[フィルター: %1]</source>
        <translation>[Filtered: %1]</translation>
    </message>
    <message>
        <source>[投票]</source>
        <translation>[Poll]</translation>
    </message>
    <message>
        <source>%1 締め切り</source>
        <translation>ends %1</translation>
    </message>
    <message>
        <source>締め切り済み</source>
        <translation>closed</translation>
    </message>
    <message>
        <source>本文を隠す</source>
        <translation>Hide text</translation>
    </message>
    <message>
        <source>本文を表示</source>
        <translation>Show text</translation>
    </message>
    <message>
        <source>(編集済み)</source>
        <translation>(edited)</translation>
    </message>
    <message>
        <source>現在のカードの注意書きの本文を表示・非表示</source>
        <translation>Show or hide the text behind the current card&apos;s content warning</translation>
    </message>
    <message>
        <source>このリストを忘れる (&amp;G)</source>
        <translation>&amp;Forget This List</translation>
    </message>
    <message>
        <source>このリストについて保存したステータスと読んだ位置を消去します</source>
        <translation>Removes the statuses and the reading position kept for this list</translation>
    </message>
</context>
</TS>
