#!/usr/bin/env python3
"""A site of 30 cameras under two recorders, all healthy, for the health checks' benchmark:
   bench/gerar_sitio_saude.py > sitio.json
16 Intelbras cameras on an Intelbras NVR (remote-device configuration) and 14 Hikvision cameras
on a Hikvision NVR (ISAPI input-proxy channels), each camera with its RTSP stream and ONVIF clock;
the devices are the healthy site's (tests/integracao/sitio_saudavel.json), repeated."""
import copy
import json
import os

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
base = json.load(open(os.path.join(RAIZ, 'tests/integracao/sitio_saudavel.json')))
modelos = {d['id']: d for d in base['dispositivos']}
REDE = '198.51.100.'


def camera(modelo, n, ip):
    d = copy.deepcopy(modelos[modelo])
    d['id'] = '%s-%02d' % (modelo, n)
    d['ip'] = ip
    prefixo = d['mac'][:12]
    d['mac'] = prefixo + '%02X:%02X' % (0xA0 + n // 256, n % 256)
    d.pop('esperado', None)
    return d


intelbras = [camera('cam-intelbras-1', i, REDE + str(10 + i)) for i in range(16)]
hik = [camera('cam-hik-1', i, REDE + str(40 + i)) for i in range(14)]

nvr_a = copy.deepcopy(modelos['nvr-intelbras-2'])
nvr_a['ip'] = REDE + '2'
pag = nvr_a['perfil']['http'][0]['paginas']
remotos, titulos, estados, lista = [], [], [], []
for i, c in enumerate(intelbras):
    k = 'table.RemoteDevice.uuid:System_CONFIG_NETCAMERA_INFO_%d.' % i
    remotos += [k + 'Address=' + c['ip'], k + 'Enable=true', k + 'Port=37777', k + 'ProtocolType=Dahua3',
                k + 'UserName=admin', k + 'Mac=' + c['mac'].lower(), k + 'VideoInputs[0].Name=Câmera %d' % (i + 1)]
    titulos.append('table.ChannelTitle[%d].Name=Câmera %d' % (i, i + 1))
    estados += ['states[%d].channel=%d' % (i, i), 'states[%d].connectionState=Connected' % i]
    lista += ['camera[%d].Channel=%d' % (i, i), 'camera[%d].Enable=true' % i,
              'camera[%d].DeviceInfo.Address=%s' % (i, c['ip'])]
texto = lambda linhas: '\r\n'.join(linhas) + '\r\n'
pag['/cgi-bin/configManager.cgi?action=getConfig&name=RemoteDevice']['corpo'] = texto(remotos)
pag['/cgi-bin/configManager.cgi?action=getConfig&name=ChannelTitle']['corpo'] = texto(titulos)
pag['/cgi-bin/LogicDeviceManager.cgi?action=getCameraState&uniqueChannels[0]=-1']['corpo'] = texto(estados)
pag['/cgi-bin/LogicDeviceManager.cgi?action=getCameraAll']['corpo'] = texto(lista)
nvr_a['perfil']['rtsp']['fluxos'] = {'/cam/realmonitor?channel=%d&subtype=0' % (i + 1): {'codec': 'H264'}
                                     for i in range(len(intelbras))}

nvr_b = copy.deepcopy(modelos['nvr-hik'])
nvr_b['ip'] = REDE + '3'
pag = nvr_b['perfil']['http'][0]['paginas']
canais = ''.join('<InputProxyChannel><id>%d</id><name>Câmera %d</name><sourceInputPortDescriptor><proxyProtocol>'
                 'HIKVISION</proxyProtocol><ipAddress>%s</ipAddress><managePortNo>8000</managePortNo>'
                 '</sourceInputPortDescriptor></InputProxyChannel>\n' % (i + 1, i + 1, c['ip']) for i, c in enumerate(hik))
pag['/ISAPI/ContentMgmt/InputProxy/channels']['corpo'] = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<InputProxyChannelList version="2.0">\n' + canais + '</InputProxyChannelList>\n')
estados = ''.join('<InputProxyChannelStatus><id>%d</id><online>true</online></InputProxyChannelStatus>\n' % (i + 1)
                  for i in range(len(hik)))
pag['/ISAPI/ContentMgmt/InputProxy/channels/status']['corpo'] = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<InputProxyChannelStatusList version="2.0">\n' + estados +
    '</InputProxyChannelStatusList>\n')
nvr_b['perfil']['rtsp']['fluxos'] = {'/Streaming/Channels/%d01' % (i + 1): {'codec': 'H264'} for i in range(len(hik))}

sitio = dict(base)
sitio['nome'] = 'Sítio de 30 câmeras sob dois gravadores (saúde do sítio)'
sitio['dispositivos'] = [nvr_a, nvr_b] + intelbras + hik
print(json.dumps(sitio, indent=2, ensure_ascii=False))
