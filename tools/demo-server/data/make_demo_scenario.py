#!/usr/bin/env python3
"""Writes demo.scenario, the bundled scenario of kalvex-demo-server.

The members, lists, pre-show chatter and the performance are written out
below; the older history is put together from phrase pools with a fixed seed,
so running this again gives the same file. Run it from any folder:

    python3 tools/demo-server/data/make_demo_scenario.py
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

MEMBERS = [
    # id, screen name, display name, description, icon colour
    ("clock", "kalvex_clock", "舞台時計 Stage Clock",
     "Clock: 開演と終演をお知らせします / Announces the start and the end of the show.", "#303848"),
    ("m01", "hanako_tanaka", "田中花子", "朝はコーヒー、夜は紅茶。週末は山歩き。", "#d95f5f"),
    ("m02", "kenji_sato", "佐藤健二", "ベーシスト。低音で世界を支えています。", "#5f7fd9"),
    ("m03", "emily_clark", "Emily Clark", "Stage manager. Cue sheets and coffee. 舞台監督です。", "#3f9f6f"),
    ("m04", "yuki_mori", "森ゆき", "照明担当。光の色で物語を語ります。", "#c9a13b"),
    ("m05", "oliver_b", "Oliver Brown", "Drummer from Leeds, now in Tokyo. ドラム叩いてます。", "#8f5fc9"),
    ("m06", "aoi_suzuki", "鈴木あおい", "歌とピアノ。猫が二匹。", "#3b9fc9"),
    ("m07", "daniel_k", "Daniel Kim", "Sound engineer. Knobs, faders, and ramen.", "#c95f9f"),
    ("m08", "mei_watanabe", "渡辺芽衣", "衣装デザイン。布と糸の話ばかりします。", "#6fa34f"),
    ("m09", "sophie_martin", "Sophie Martin", "Violinist. Bach before breakfast. バイオリン弾き。", "#b0533b"),
    ("m10", "takumi_ito", "伊藤拓海", "ギター。新しいエフェクターを探す旅。", "#4f6fa3"),
    ("m11", "grace_lee", "Grace Lee", "Dancer and choreographer. 踊ります。", "#a34f8f"),
    ("m12", "ren_yamamoto", "山本蓮", "舞台美術。ベニヤと絵の具の匂いが好き。", "#7f8f3b"),
    ("m13", "lucas_silva", "Lucas Silva", "Trumpet. Brazilian, living in Osaka. よろしく!", "#d9833b"),
    ("m14", "sakura_kobayashi", "小林さくら", "広報。チラシとポスターを作っています。", "#e07fa0"),
    ("m15", "noah_wilson", "Noah Wilson", "Lighting tech. Ladders are my gym.", "#3b7f8f"),
    ("m16", "hina_kato", "加藤ひな", "フルート。朝の公園で練習中。", "#8fb03b"),
    ("m17", "chloe_dubois", "Chloé Dubois", "Pianiste. Paris から京都へ。ピアノとお菓子。", "#9f3b5f"),
    ("m18", "sota_yoshida", "吉田蒼太", "チェロ。低い声で歌う楽器が好き。", "#3b5f9f"),
    ("m19", "ethan_moore", "Ethan Moore", "Stagehand. I move things in the dark.", "#5f5f5f"),
    ("m20", "riko_yamada", "山田莉子", "受付とチケット担当。笑顔で迎えます。", "#d9b05f"),
    ("m21", "mia_taylor", "Mia Taylor", "Backing vocals. Harmonies all day. コーラス担当。", "#b05fd9"),
    ("m22", "haruto_sasaki", "佐々木陽翔", "パーカッション。何でも叩いて音にする。", "#5fb0a0"),
    ("m23", "james_anderson", "James Anderson", "Composer. Writes music for small stages.", "#a0705f"),
    ("m24", "yui_yamaguchi", "山口結衣", "ヘアメイク。本番前が一番忙しい。", "#d96f8f"),
    ("m25", "lily_thomas", "Lily Thomas", "Photographer. Shooting rehearsals. 写真撮ります。", "#6f8fd9"),
    ("m26", "kaito_matsumoto", "松本海斗", "サックス。ジャズとラーメンが好き。", "#3b8f5f"),
    ("m27", "ava_jackson", "Ava Jackson", "Producer. Spreadsheets and dreams.", "#8f3b3b"),
    ("m28", "mio_inoue", "井上美緒", "ナレーター。声のお仕事をしています。", "#5f3b8f"),
    ("m29", "leo_white", "Leo White", "Keyboards and synths. 80s forever.", "#3bb0d9"),
    ("m30", "akari_kimura", "木村あかり", "演出助手。台本に付箋がいっぱい。", "#d9d03b"),
    ("m31", "henry_harris", "Henry Harris", "Clarinet. Also makes excellent bread.", "#8f6f3b"),
    ("m32", "yuto_hayashi", "林悠斗", "映像担当。プロジェクターと友達。", "#3b3bb0"),
    ("m33", "zoe_young", "Zoe Young", "Ukulele and tiny songs. 小さな歌を。", "#5fd98f"),
    ("m34", "nanami_shimizu", "清水七海", "合唱団のアルト。お茶が好き。", "#b03b8f"),
    ("m35", "jack_walker", "Jack Walker", "Front of house. Tickets, maps, umbrellas.", "#6f6fa0"),
    ("m36", "rin_yamazaki", "山崎凛", "バイオリン。ソフィーさんの弟子。", "#a03b3b"),
    ("m37", "hannah_hall", "Hannah Hall", "Harpist. Tuning 47 strings takes a while.", "#3ba06f"),
    ("m38", "itsuki_mori", "森樹", "作曲とアレンジ。夜型です。", "#4f4f7f"),
    ("m39", "isabella_allen", "Isabella Allen", "Soprano. Opera, jazz, lullabies.", "#d95fd0"),
    ("m40", "koharu_abe", "阿部小春", "子ども合唱団の先生。", "#7fd95f"),
    ("m41", "william_scott", "William Scott", "Tour bus driver. Knows every service area.", "#a08f3b"),
    ("m42", "kanon_ikeda", "池田花音", "ハープとピアノ。春生まれ。", "#d97f5f"),
    ("m43", "amelia_green", "Amelia Green", "Stage props. If it breaks, I fix it.", "#3b8fa0"),
    ("m44", "sho_hashimoto", "橋本翔", "トロンボーン。スライドは友達。", "", ),  # colour from the id
]
PEOPLE = [m[0] for m in MEMBERS if m[0] != "clock"]

LISTS = [
    # owner, name, slug, description, members
    ("kalvex", "demo-stage", "demo-stage",
     "月見の夜: Kalvex のデモ舞台 / A Night for the Moon, the Kalvex demo stage", "*"),
    ("kalvex", "Backstage Crew", "backstage-crew",
     "舞台を支える全員 / Everyone behind the stage (no clock)", " ".join(PEOPLE)),
    ("kalvex", "日本の歌", "nihon-no-uta", "日本語で歌う人たち",
     "m01 m02 m04 m06 m08 m10 m14 m16 m18 m22 m28 m34 m40 m42"),
    ("kalvex", "Strings", "strings", "弦楽器 / Strings section", "m09 m17 m18 m36 m37 m42"),
    ("mika_k", "b", "b", "List b", "m01 m02 m03"),
    ("mika_k", "a", "a", "List a", "m04 m05"),
    ("mika_k", "c", "c", "List c", "m06"),
]

JP_OPEN = ["おはようございます。", "こんにちは。", "こんばんは。", "今日もお疲れさまです。", "ただいま。",
           "聞いてください。", "ちょっと報告。", "", "", "", ""]
EN_OPEN = ["Morning all.", "Quick update:", "Hello from the rehearsal room.", "Note to self:",
           "Good news:", "Small win today:", "", "", ""]
JP_TOPIC = [
    "リハーサルが予定より早く終わりました", "新しい譜面が届きました", "楽屋のお茶がおいしい",
    "照明の色をもう少し青に寄せたい", "衣装の裾を二センチ詰めました", "客席の椅子を全部数えました",
    "チラシの校正が終わりました", "ピアノの調律が入りました", "舞台袖で猫を見かけた気がする",
    "通し稽古で一回も止まらなかった", "帰りの電車で歌詞を覚えています", "差し入れのどら焼きが最高",
    "音響チェックの声が大きすぎたかも", "月の絵の背景が完成しました", "本番用の弦を張り替えました",
    "会場の床がよく鳴ります", "明日の集合は十時です", "雨なので傘立てを出しました",
    "小道具の月がまた割れた。直します", "開演前の深呼吸を練習中", "二幕の転換が十秒縮みました",
    "新しいマイクスタンドがかっこいい", "台本の付箋が百枚を超えました", "今夜は満月らしい",
    "客席から見た舞台が思ったより広い", "休憩時間の曲を選んでいます", "舞台監督の合図がかっこいい",
    "楽譜のページ送りで事故が起きませんように", "ハーモニーがやっと揃いました",
    "照明のきっかけを全部書き出しました", "衣装に小さな星を縫い付けました",
    "プロジェクターのピントを合わせ直しました", "チケットの半券の束が重い",
]
EN_TOPIC = [
    "rehearsal ran long but the last scene finally works", "new sheet music arrived",
    "the green room kettle is fixed", "we counted every seat in the house", "the moon prop cracked again",
    "two minutes shaved off the scene change", "the piano got tuned this morning",
    "learned all my lines on the train", "the cue sheet is now four pages", "rain outside, umbrellas by the door",
    "the harmonies in act two finally lock in", "tested the fog machine, opened all the windows",
    "new strings on the violin, they need a day to settle", "the lighting desk remembered every cue",
    "found the missing tambourine under the stage", "soundcheck at ten tomorrow",
    "the poster is up at the station", "bread for everyone at the break", "the stage floor sounds great",
    "the projector is finally in focus", "someone left a cat toy in the prop box",
    "the backdrop paint is still drying", "the costumes have tiny stars sewn in",
    "walked the whole route the audience will take", "ladder count: eleven trips up today",
    "the tour bus has a new playlist", "tuned all 47 harp strings twice",
]
JP_TAIL = ["!", "。", "。楽しみ!", "。がんばります。", "♪", "。よろしくお願いします。", ""]
EN_TAIL = ["!", ".", ". See you there.", ". Onwards!", " ♪", ". Tea time.", ""]

CHATTER = [
    ("m20", "開場しました!受付でお待ちしています。Doors are open!"),
    ("m35", "Front of house is ready. 傘立ても出しました。"),
    ("m03", "Places in thirty minutes. 開演三十分前です。"),
    ("m14", "今夜のプログラムを受付で配っています。Programs at the door."),
    ("m07", "Soundcheck done. The room sounds lovely tonight."),
    ("m04", "照明、最終チェック完了。月の色、いい感じです。"),
    ("m24", "ヘアメイク全員分終わりました!"),
    ("m25", "Backstage photos later. Everyone looks great."),
    ("m01", "客席に着きました。わくわく。"),
    ("m27", "Full house tonight. Thank you all!"),
    ("m12", "月の背景、吊り込み完了。Moon is up."),
    ("m08", "衣装の最後のボタン、付け終わりました。"),
    ("m15", "Ladder away, lights focused. Ready."),
    ("m30", "演出助手より:携帯の電源はお切りください。Phones off, please."),
    ("m05", "Sticks ready. スティック三組持ってきた。"),
    ("m09", "Tuning with the harp. A = 442."),
    ("m36", "ソフィーさんと最後の音合わせ。"),
    ("m21", "Warm-ups done. Harmonies ready."),
    ("m32", "映像、スタンバイOKです。"),
    ("m41", "Bus parked. I have the best seat in the back."),
    ("m40", "子どもたちが客席で手を振っています。"),
    ("m19", "All set in the wings. 暗転の準備よし。"),
    ("m28", "ナレーション、喉の調子ばっちりです。"),
    ("m43", "Moon prop glued, taped and blessed."),
    ("m11", "Stretching in the corridor. Almost time!"),
    ("m06", "ピアノの前で深呼吸。"),
    ("m23", "Score on the stand. Let's play."),
    ("m03", "Five minutes. 開演五分前です。"),
    ("m20", "受付を閉めます。Enjoy the show!"),
    ("m03", "Stand by, everyone. スタンバイお願いします。"),
]

PERFORMANCE = [
    (1, "m03", "Go lights. 客席、暗転します。"),
    (3, "m28", "むかしむかし、月がまだ低く浮かんでいた頃のお話です。"),
    (5, "m04", "青い光がゆっくりと舞台を満たしていきます。Blue light fills the stage."),
    (7, "m06", "♪ 月よ、月よ、今夜はどこへ行くの"),
    (9, "m09", "The violin enters, soft and high, like moonlight on water."),
    (11, "m11", "A dancer crosses the stage with a paper lantern. 提灯がひとつ揺れる。"),
    (13, "m18", "チェロが低く答えます。月は返事をしません。"),
    (15, "m21", "Ahh... ahh... the chorus hums behind the curtain."),
    (17, "m12", "背景の月が少しずつ昇っていきます。The moon rises."),
    (19, "m28", "村の子どもたちは、月を捕まえようと丘を登りました。"),
    (21, "m40", "子ども合唱団、登場!Here come the children's choir."),
    (23, "m05", "Drums like footsteps, up the hill. トン、トン、トン。"),
    (25, "m13", "A trumpet call from the top of the hill!"),
    (27, "m16", "フルートが風の音をまねしています。"),
    (29, "m39", "Isabella sings: 'Stay a while, moon, stay a while.'"),
    (31, "m22", "鈴の音がしゃらしゃらと鳴ります。星が降ってきた?"),
    (33, "m15", "Stars on the ceiling, one by one. 星がひとつずつ灯る。"),
    (35, "m28", "月は言いました。「わたしは捕まえられない。でも、いつも見ているよ」"),
    (37, "m37", "The harp answers the moon. A long glissando."),
    (39, "m26", "サックスがそっと子守唄を吹きます。"),
    (41, "m06", "♪ 月よ、月よ、明日もここにいてね"),
    (43, "m29", "Synth pads swell. The whole hall glows silver."),
    (45, "m34", "合唱、全員で。Everyone sings now."),
    (47, "m17", "Piano and harp together, slower and slower..."),
    (49, "m28", "子どもたちは丘を下り、月はみんなの窓を照らしました。"),
    (51, "m04", "光がゆっくりと白に変わります。The light turns white."),
    (53, "m09", "Last note on the violin. Hold it... hold it..."),
    (55, "m03", "Fade to black. 暗転。"),
    (57, "m27", "Curtain call! 拍手をありがとうございます!"),
    (59, "m11", "Bows, everyone. 全員でお辞儀。"),
]


def history(rng):
    """About 620 older statuses over the three days before the show."""
    lines = []
    count = 620
    start, end = -3 * 86400, -3600
    for i in range(count):
        offset = start + (end - start) * i // count + rng.randrange(0, 60)
        who = rng.choice(PEOPLE)
        kind = rng.random()
        if kind < 0.4:
            text = rng.choice(JP_OPEN) + rng.choice(JP_TOPIC) + rng.choice(JP_TAIL)
        elif kind < 0.75:
            opener = rng.choice(EN_OPEN)
            topic = rng.choice(EN_TOPIC)
            text = (opener + " " + topic if opener else topic[0].upper() + topic[1:]) + rng.choice(EN_TAIL)
        else:
            topic = rng.choice(EN_TOPIC)
            text = rng.choice(JP_TOPIC) + "。" + topic[0].upper() + topic[1:] + rng.choice(EN_TAIL)
        lines.append((offset, who, text[:140]))
    return lines


def main():
    rng = random.Random(20111115)
    out = []
    out.append("kalvex-scenario 1")
    out.append("# The bundled scenario of kalvex-demo-server. Written by make_demo_scenario.py;")
    out.append("# the format is described in tools/demo-server/README.md.")
    out.append("start-in | 8")
    out.append("icon-last-modified | Tue, 15 Nov 2011 08:12:31 GMT")
    out.append("")
    out.append("# id | screen name | display name | description | icon colour")
    for m in MEMBERS:
        fields = ["member"] + list(m)
        if not fields[-1]:
            fields.pop()
        out.append(" | ".join(fields))
    out.append("")
    out.append("# owner | name | slug | description | members (* for every member)")
    for owner, name, slug, description, members in LISTS:
        out.append(" | ".join(["list", owner, name, slug, description, members]))
    out.append("")
    out.append("# seconds relative to the show start | member id | text; {start} is the show start")
    out.append("# History: the three days before the show.")
    for offset, who, text in history(rng):
        out.append(f"status | {offset} | {who} | {text}")
    out.append("# The clock announces the show half an hour before it starts.")
    out.append("status | -1800 | clock | Start [{start}] 今夜の公演「月見の夜」まもなく開演 / Tonight: A Night for the Moon")
    out.append("# Pre-show chatter, all released before the show starts.")
    for i, (who, text) in enumerate(CHATTER):
        out.append(f"status | {-1700 + i * 56} | {who} | {text}")
    out.append("# The performance.")
    for offset, who, text in PERFORMANCE:
        out.append(f"status | {offset} | {who} | {text}")
    out.append("status | 63 | clock | End ご来場ありがとうございました。Thank you for coming!")
    bars = {"member": (4, 5), "list": (5,), "status": (3,), "start-in": (1,), "icon-last-modified": (1,)}
    for line in out:
        keyword = line.split(" ", 1)[0]
        assert keyword not in bars or line.count("|") in bars[keyword], line
    with open(os.path.join(HERE, "demo.scenario"), "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
